#include "raravu_rarive/window/main_window.h"

#include "support/window_fixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace raravu_rarive;

namespace {

using AccessTest = test_support::WindowTest;

bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

// The control's class and the names of its ancestors, the nearest first.
QString place(QObject* object) {
    QStringList path{QString::fromLatin1(object->metaObject()->className())};
    for (QObject* up = object; up; up = up->parent()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith("qt_")) path << up->objectName();
    }
    return path.join(" < ");
}

// The shown controls under `node` that a screen reader would announce without a name.
void unnamed(QAccessibleInterface* node, std::multiset<std::string>& found, int& seen) {
    if (!node || node->state().invisible) return;
    if (interactive(node->role())) {
        ++seen;
        if (node->text(QAccessible::Name).trimmed().isEmpty()) found.insert(place(node->object()).toStdString());
    }
    for (int i = 0; i < node->childCount(); ++i) unnamed(node->child(i), found, seen);
}

}  // namespace

// A screen reader finds a name for every key, list, slider, fader and knob it can reach, on
// every page, in Arabic and in English: one without a name is read as a bare role.
TEST_F(AccessTest, EveryShownControlHasAName) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        w.resize(1280, 800);
        w.show();
        QApplication::processEvents();
        std::multiset<std::string> found;
        int seen = 0;
        for (int page = 0; page < w.stack->count(); ++page) {
            w._show_page(page);
            QApplication::processEvents();
            unnamed(QAccessible::queryAccessibleInterface(&w), found, seen);
        }
        EXPECT_GT(seen, 300);
        for (auto it = found.begin(); it != found.end(); it = found.upper_bound(*it)) {
            ADD_FAILURE() << found.count(*it) << " x " << *it;
        }
    }
}
