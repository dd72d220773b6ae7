/*
 * Registers a factory through which Qt obtains an accessible object for a control that paints
 * itself. The factory picks the role by the control's class and supplies a function that reads the
 * control's current state. The object calls that function again for each question about value or
 * maximum, so it holds no copy that could go stale.
 */
#include "raravu_rarive/window/painted_accessibility.h"

#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "raravu_rarive/window/workflow_ui.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <functional>

namespace raravu_rarive {

namespace {

// Both numbers share one unit, and the scale starts at zero.
struct Reading {
    double value;
    double maximum;
};

// A painted control as assistive technology sees it: its role, and its value read afresh at
// each question, so that the painting keeps no text up to date for it.
class PaintedValue : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The reader passed in below captures a bare pointer to the control, so it must not be called
    // after the control is destroyed.
    PaintedValue(QWidget* widget, QAccessible::Role role, std::function<Reading()> read)
        : QAccessibleWidget(widget, role), _read(std::move(read)) {}

    // The value interface is a second base at its own address, so the explicit cast must come
    // before the conversion to void pointer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    QVariant currentValue() const override { return _read().value; }
    // Read only: the painting follows the broadcast, not the reader.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return _read().maximum; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    std::function<Reading()> _read;
};

QAccessibleInterface* painted(const QString&, QObject* object) {
    if (auto* meter = qobject_cast<SegmentedChannelMeter*>(object)) {
        return new PaintedValue(meter, QAccessible::ProgressBar, [meter] { return Reading{double(meter->value()), 100}; });
    }
    if (auto* meter = qobject_cast<MasterLevelMeter*>(object)) {
        return new PaintedValue(meter, QAccessible::ProgressBar, [meter] {
            return Reading{std::max(meter->_levels[0], meter->_levels[1]), 100};
        });
    }
    if (auto* needles = qobject_cast<StereoNeedleMeter*>(object)) {
        return new PaintedValue(needles, QAccessible::ProgressBar, [needles] {
            // Levels are scaled by 100 here: 0.25 and 0.5 read as 50.
            return Reading{100 * std::max(needles->_levels[0], needles->_levels[1]), 100};
        });
    }
    if (auto* spectrum = qobject_cast<SpectrumMeter*>(object)) {
        // The strongest band: what a glance at the bars takes in.
        return new PaintedValue(spectrum, QAccessible::ProgressBar, [spectrum] {
            const auto& bands = spectrum->_levels;
            // An empty list has no largest element to dereference, so it reads as zero.
            return Reading{bands.empty() ? 0.0 : 100 * *std::max_element(bands.begin(), bands.end()), 100};
        });
    }
    if (auto* strip = qobject_cast<ProgressTrackDisplay*>(object)) {
        return new PaintedValue(strip, QAccessible::ProgressBar, [strip] {
            // A position of 90000 in a duration of 240000 reads as 90 of 240.
            return Reading{double(strip->_position / 1000), double(strip->_duration / 1000)};
        });
    }
    if (auto* lamp = qobject_cast<ModeLED*>(object)) {
        return new PaintedValue(lamp, QAccessible::Indicator, [lamp] { return Reading{lamp->active() ? 1.0 : 0.0, 1}; });
    }
    // Null tells Qt that this factory does not handle the object, so it tries others.
    return nullptr;
}

}  // namespace

void install_painted_accessibility() {
    // The static's initialiser runs on the first call only, which registers the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(painted);
        return true;
    }();
    (void)installed;
}

}  // namespace raravu_rarive
