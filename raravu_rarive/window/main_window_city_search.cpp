#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/cities/world_cities.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace raravu_rarive {

namespace {

// Enough to find a city by a few letters of its name; the list stays short to fill at each key.
constexpr qsizetype CITY_SEARCH_LIMIT = 50;

// Selects the entry that carries `value`; false, leaving the selection alone, when none does.
bool select_existing(QComboBox* combo, const QVariant& value) {
    const int index = combo->findData(value);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    return true;
}

}  // namespace

void MainWindow::_add_city_search(QVBoxLayout* picker_box) {
    city_search_input = new QLineEdit;
    city_search_input->setClearButtonEnabled(true);
    city_search_status = new QLabel;
    city_search_status->setObjectName(QStringLiteral("CardCaption"));
    city_search_status->setTextFormat(Qt::PlainText);
    city_search_results = new QListWidget;
    city_search_results->setMaximumHeight(150);
    picker_box->addWidget(city_search_input);
    picker_box->addWidget(city_search_status);
    picker_box->addWidget(city_search_results);
}

void MainWindow::_connect_city_search_signals() {
    connect(city_search_input, &QLineEdit::textChanged, this, [this] { _run_city_search(); });
    connect(city_search_results, &QListWidget::currentRowChanged, this,
            [this](int row) { _show_city_search_result(row); });
}

void MainWindow::_translate_city_search() {
    city_search_input->setPlaceholderText(t(QStringLiteral("search_world_cities")));
    _run_city_search();
}

void MainWindow::_run_city_search() {
    const QSignalBlocker blocker(city_search_results);
    city_search_results->clear();
    _city_search_hits.clear();
    city_search_status->clear();
    const QString query = city_search_input->text();
    // While the index is still being built the search waits for it instead of the operator:
    // the build's end runs it again with what has been typed by then.
    if (query.trimmed().isEmpty() || !world_city_index.ready()) return;
    const WorldCityIndex* index = nullptr;
    try {
        index = &world_city_index.get();
    } catch (const std::exception&) {
        return;  // a failed build is reported where the window reads the index first
    }
    _city_search_hits = index->search(query, CITY_SEARCH_LIMIT);
    for (const Location& city : _city_search_hits) {
        city_search_results->addItem(city.display_name(QStringLiteral("en")) + QStringLiteral(" — ") +
                                     city.display_name(QStringLiteral("ar")));
    }
    city_search_status->setText(t(QStringLiteral("world_city_results"),
                                  {{QStringLiteral("total"), QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(index->count()))},
                                   {QStringLiteral("shown"), qlonglong(_city_search_hits.size())}}));
}

void MainWindow::_show_city_search_result(int row) {
    if (row < 0 || row >= int(_city_search_hits.size()) || !world_city_index.ready()) return;
    const Location& city = _city_search_hits[std::size_t(row)];
    std::optional<std::pair<QString, QString>> codes;
    try {
        codes = world_city_index->codes_for_location(city);
    } catch (const std::exception&) {
        return;
    }
    // Each picker is moved as the operator would move it, so that the next one is filled for
    // the place chosen; the city is applied only by the page's own button.
    if (!codes || !select_existing(country_choice_combo, codes->first) ||
        !select_existing(region_choice_combo, codes->second))
        return;
    for (int i = 0; i < city_choice_combo->count(); ++i) {
        std::optional<Location> row_city;
        try {
            row_city = _city_row_location(city_choice_combo->itemData(i));
        } catch (const std::exception&) {
            continue;  // a row that names no whole location is not the chosen city
        }
        if (row_city && row_city->name_en == city.name_en && std::abs(row_city->latitude - city.latitude) <= 0.0001 &&
            std::abs(row_city->longitude - city.longitude) <= 0.0001) {
            city_choice_combo->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace raravu_rarive
