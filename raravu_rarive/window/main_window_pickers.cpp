#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/core/text.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace raravu_rarive {

namespace {

// The row of the operator's own cities, first in the country picker and alone in the region
// picker; they belong to no country or region of the index.
const QString CUSTOM = QStringLiteral("__CUSTOM__");

// ASCII digits with a comma before each group of three, in every language.
QString grouped(qsizetype count) {
    QString digits = QString::number(count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

bool at_location(const Location& city, const Location& location) {
    return std::abs(city.latitude - location.latitude) < 0.0001 && std::abs(city.longitude - location.longitude) < 0.0001;
}

// A city row carries its location's whole map form.
QVariant city_row_data(const Location& city) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(city.to_dict().dump())).toVariant();
}

void add_places(QComboBox* combo, const std::vector<BilingualPlace>& places) {
    for (const BilingualPlace& place : places) combo->addItem(place.label(), place.code);
}

}  // namespace

std::optional<Location> MainWindow::_city_row_location(const QVariant& data) {
    const QVariantMap map = data.toMap();
    if (map.isEmpty()) return std::nullopt;
    return Location::from_dict(Json::parse(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact).toStdString()));
}

void MainWindow::_refresh_cities() {
    // Reading the index before the window's first paint would build it on the GUI thread and
    // hold up the start; the end of its build fills the pickers.
    if (!world_city_index.ready()) return;
    const WorldCityIndex& index = world_city_index.get();
    const auto codes = index.codes_for_location(settings.location);
    const QString target_country = codes ? codes->first : CUSTOM;
    const QString target_region = codes ? codes->second : CUSTOM;
    {
        const QSignalBlocker blocker(country_choice_combo);
        country_choice_combo->clear();
        if (!settings.custom_cities.empty())
            country_choice_combo->addItem(t(QStringLiteral("custom_cities_bilingual")), CUSTOM);
        add_places(country_choice_combo, index.countries());
        country_choice_combo->setCurrentIndex(std::max(0, country_choice_combo->findData(target_country)));
    }
    _populate_regions(target_region);
    city_count_label->setText(t(QStringLiteral("world_city_count"), {{QStringLiteral("count"), grouped(index.count())}}));
}

void MainWindow::_populate_regions(const QString& preferred) {
    const QString country_code = country_choice_combo->currentData().toString();
    {
        const QSignalBlocker blocker(region_choice_combo);
        region_choice_combo->clear();
        if (country_code == CUSTOM) {
            region_choice_combo->addItem(t(QStringLiteral("custom_region_bilingual")), CUSTOM);
        } else if (!country_code.isEmpty()) {
            add_places(region_choice_combo, world_city_index->regions(country_code));
        }
        const int index = preferred.isEmpty() ? 0 : region_choice_combo->findData(preferred);
        region_choice_combo->setCurrentIndex(std::max(0, index));
    }
    _populate_cities();
}

void MainWindow::_populate_cities() {
    const QString country_code = country_choice_combo->currentData().toString();
    const QString region_code = region_choice_combo->currentData().toString();
    std::vector<Location> cities;
    if (country_code == CUSTOM) {
        cities = settings.custom_cities;
        std::stable_sort(cities.begin(), cities.end(), [](const Location& a, const Location& b) {
            // Code point order of the folded names, as the index orders its own.
            return case_fold(a.name_en).toUtf8() < case_fold(b.name_en).toUtf8();
        });
    } else {
        cities = world_city_index->cities(country_code, region_code);
    }
    const QSignalBlocker blocker(city_choice_combo);
    city_choice_combo->clear();
    int selected = -1;
    for (int i = 0; i < int(cities.size()); ++i) {
        const Location& city = cities[std::size_t(i)];
        city_choice_combo->addItem(city.name_en + QStringLiteral(" — ") + city.name_ar, city_row_data(city));
        // The last match wins: the scan does not stop.
        if (at_location(city, settings.location)) selected = i;
    }
    city_choice_combo->setCurrentIndex(std::max(0, selected));
}

}  // namespace raravu_rarive
