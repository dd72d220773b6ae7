// Times building one month of prayer times and writing it to PDF as the printed timetable
// (target: under one second). Makkah, March 2024, 31 rows, A4 landscape.
//
//   bench_month_pdf [language] [output.pdf]
//
// The language is "en" (default) or "ar"; the PDF goes to a temporary folder unless a path is
// given, so the same program makes the sample timetables a reviewer looks at.

#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/monthly_schedule.h"
#include "raravu_rarive/window/prayer_printing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

using namespace raravu_rarive;

namespace {

PrintedMonth makkah_march(const QString& language) {
    Location makkah;
    makkah.latitude = 21.4225;
    makkah.longitude = 39.8262;
    makkah.timezone = QStringLiteral("Asia/Riyadh");
    const CalculationConfig config;
    PrayerCalculator calculator(makkah, config);
    const bool arabic = language == QLatin1String("ar");
    PrintedMonth month;
    month.language = language;
    month.month_caption = QStringLiteral("03 — %1 / 2024").arg(gregorian_month_names(language)[2]);
    month.city = arabic ? QStringLiteral("مكة المكرمة") : QStringLiteral("Makkah");
    month.source = arabic ? QStringLiteral("حساب فلكي") : QStringLiteral("Astronomical calculation");
    month.prayer_names = arabic ? QStringList{"الفجر", "الشروق", "الظهر", "العصر", "المغرب", "العشاء"}
                                : QStringList{"Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"};
    const QStringList weekdays = arabic ? QStringList{"الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة",
                                                      "السبت", "الأحد"}
                                        : QStringList{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                                      "Saturday", "Sunday"};
    month.rows = month_table_rows(calculator, gregorian_month_dates(2024, 3), gregorian_to_hijri, weekdays);
    return month;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QString language = print_language(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("en"));
    QTemporaryDir folder;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : folder.filePath(QStringLiteral("month.pdf"));

    QElapsedTimer timer;
    timer.start();
    const PrintedMonth month = makkah_march(language);
    const auto printer = make_month_printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    print_month(month, *printer);
    const double seconds = timer.nsecsElapsed() / 1e9;

    std::printf("month of %zu rows (%s) built and written to PDF in %.3f s (%lld bytes): %s\n", month.rows.size(),
                qPrintable(language), seconds, static_cast<long long>(QFileInfo(path).size()),
                seconds < 1.0 ? "under 1 s" : "OVER 1 s");
    return seconds < 1.0 ? 0 : 1;
}
