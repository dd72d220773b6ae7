#include "raravu_rarive/window/caption_buddies.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace raravu_rarive {

namespace {

bool is_field(const QWidget* widget) {
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QListView*>(widget);
}

bool has_caption(const QWidget* field, const QList<QLabel*>& labels) {
    for (const QLabel* label : labels) {
        if (label->buddy() == field) return true;
    }
    return false;
}

void pair(QWidget* caption, QWidget* field, const QList<QLabel*>& labels) {
    auto* label = qobject_cast<QLabel*>(caption);
    if (!label || !field || label->buddy() || !is_field(field) || !field->accessibleName().isEmpty() ||
        label->parentWidget() != field->parentWidget() || has_caption(field, labels)) {
        return;
    }
    label->setBuddy(field);
}

}  // namespace

void pair_captions_with_fields(QWidget* root) {
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QLayout* layout : root->findChildren<QLayout*>()) {
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            // A form row whose field is a row of its own names that row's first field.
            for (int row = 0; row < form->rowCount(); ++row) {
                QLayoutItem* caption = form->itemAt(row, QFormLayout::LabelRole);
                QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
                if (!caption || !field) continue;
                QLayout* row_of_fields = field->layout();
                if (row_of_fields && row_of_fields->count() == 0) continue;
                pair(caption->widget(), row_of_fields ? row_of_fields->itemAt(0)->widget() : field->widget(), labels);
            }
            continue;
        }
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            for (int row = 0; row < grid->rowCount(); ++row) {
                for (int column = 0; column + 1 < grid->columnCount(); ++column) {
                    QLayoutItem* caption = grid->itemAtPosition(row, column);
                    QLayoutItem* field = grid->itemAtPosition(row, column + 1);
                    if (caption && field) pair(caption->widget(), field->widget(), labels);
                }
            }
            continue;
        }
        QWidget* previous = nullptr;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->spacerItem()) continue;
            QWidget* widget = item->widget();
            if (previous && widget) pair(previous, widget, labels);
            previous = widget;
        }
    }
}

}  // namespace raravu_rarive
