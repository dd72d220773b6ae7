#pragma once

class QLineEdit;

namespace raravu_rarive {

// Makes `field` read in its widget's direction, now and after every change of it. A line edit
// takes its direction from the first letter of its text instead, so that a bilingual name that
// starts in Latin ("Ramadan — شهر رمضان") read from the left in a right-to-left window.
void read_in_widget_direction(QLineEdit* field);

}  // namespace raravu_rarive
