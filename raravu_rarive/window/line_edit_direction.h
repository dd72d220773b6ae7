#pragma once

class QLineEdit;

namespace raravu_rarive {

// Makes `field` read in its widget's direction, now and after every change of it. A line edit
// takes its direction from the first letter of its text instead, so that a bilingual name that
// starts in Latin ("Ramadan — شهر رمضان") read from the left in a right-to-left window.
void read_in_widget_direction(QLineEdit* field);

// Makes `field`, which shows a path, read from left to right whatever its folders' script,
// with the path set at its widget's reading start, now and after every change of direction. Read
// from its first letter, "/محتوى/content" put its leading "/" at the far end.
void read_as_path(QLineEdit* field);

}  // namespace raravu_rarive
