#include "raravu_rarive/window/caption_buddies.h"

#include <QAccessible>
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
#include <QPointer>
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

// The name this pass gave a field, kept to tell it from one the window gave.
constexpr char DERIVED_NAME[] = "derived_accessible_name";

bool has_own_name(const QWidget* field) {
    const QString name = field->accessibleName();
    return !name.isEmpty() && name != field->property(DERIVED_NAME).toString();
}

bool has_caption(const QWidget* field, const QList<QLabel*>& labels) {
    for (const QLabel* label : labels) {
        if (label->buddy() == field) return true;
    }
    return false;
}

void pair(QWidget* caption, QWidget* field, const QList<QLabel*>& labels) {
    auto* label = qobject_cast<QLabel*>(caption);
    if (!label || !field || label->buddy() || !is_field(field) || has_own_name(field) ||
        label->parentWidget() != field->parentWidget() || has_caption(field, labels)) {
        return;
    }
    label->setBuddy(field);
    field->setProperty(DERIVED_NAME, QVariant());
    field->setAccessibleName(QString());
}

QLabel* label_at(const QLayoutItem* item) { return item ? qobject_cast<QLabel*>(item->widget()) : nullptr; }

// The caption nearest before `field` in its row: in its grid row, or in its side-by-side row.
// Its text may come later, with the language.
QLabel* row_caption(QWidget* field) {
    QWidget* parent = field->parentWidget();
    for (QLayout* layout : parent->findChildren<QLayout*>()) {
        const int index = layout->indexOf(field);
        if (index < 0 || layout->parentWidget() != parent) continue;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row, column, row_span, column_span;
            grid->getItemPosition(index, &row, &column, &row_span, &column_span);
            for (int before = column - 1; before >= 0; --before) {
                if (QLabel* caption = label_at(grid->itemAtPosition(row, before))) return caption;
            }
            return nullptr;
        }
        auto* box = qobject_cast<QBoxLayout*>(layout);
        if (!box || (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft)) {
            return nullptr;
        }
        for (int before = index - 1; before >= 0; --before) {
            if (QLabel* caption = label_at(box->itemAt(before))) return caption;
        }
        return nullptr;
    }
    return nullptr;
}

// The row's caption as the row was built: a narrow page stacks its rows and regroups its grids
// later, and the caption stays that of the row the field was made in.
constexpr char ROW_CAPTION[] = "row_caption";

void remember_row_caption(QWidget* field) {
    if (field->property(ROW_CAPTION).isValid()) return;
    // An empty link still says that the row was looked at.
    field->setProperty(ROW_CAPTION, QVariant::fromValue(QPointer<QLabel>(row_caption(field))));
}

QString remembered_row_caption(const QWidget* field) {
    const QPointer<QLabel> caption = field->property(ROW_CAPTION).value<QPointer<QLabel>>();
    return caption ? caption->text().trimmed() : QString();
}

// The fields that no caption names and that this pass names itself. Lists, boxes of choices
// and sliders name themselves from what they show or are named by the window.
QList<QWidget*> uncaptioned_fields(QWidget* root, const QList<QLabel*>& labels) {
    QList<QWidget*> fields;
    for (QWidget* field : root->findChildren<QWidget*>()) {
        if (!is_field(field) || qobject_cast<QListView*>(field) || qobject_cast<QComboBox*>(field) ||
            qobject_cast<QAbstractSlider*>(field) || qobject_cast<QAbstractSpinBox*>(field->parentWidget()) ||
            has_own_name(field) || has_caption(field, labels)) {
            continue;
        }
        fields << field;
    }
    return fields;
}

QString card_title(const QWidget* field) {
    for (const QLabel* label : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->objectName() == QLatin1String("SectionTitle") && !label->text().trimmed().isEmpty()) {
            return label->text().trimmed();
        }
    }
    return {};
}

QString caption_text(const QWidget* field, const QList<QLabel*>& labels) {
    for (const QLabel* label : labels) {
        if (label->buddy() == field) return label->text().trimmed();
    }
    return field->accessibleName();
}

QString standing_name(QWidget* field, const QList<QLabel*>& labels) {
    // The typing part of a box of choices is named as that box is named. A box reads out its
    // choice as its name, and its caption is named apart to assistive technology.
    if (auto* combo = qobject_cast<QComboBox*>(field->parentWidget())) {
        const QString caption = caption_text(combo, labels);
        return caption.isEmpty() ? remembered_row_caption(combo) : caption;
    }
    // A hint of several lines is an example of what to type; one line says what the field is.
    if (auto* line = qobject_cast<QLineEdit*>(field); line && !line->placeholderText().trimmed().isEmpty()) {
        return line->placeholderText().trimmed();
    }
    for (const QString& name : {remembered_row_caption(field), card_title(field), field->toolTip()}) {
        if (!name.isEmpty()) return name;
    }
    return {};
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
    for (QWidget* field : root->findChildren<QWidget*>()) {
        if (is_field(field) && !has_caption(field, labels)) remember_row_caption(field);
    }
}

void name_uncaptioned_fields(QWidget* root) {
    pair_captions_with_fields(root);
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QWidget* field : uncaptioned_fields(root, labels)) {
        const QString name = standing_name(field, labels);
        field->setProperty(DERIVED_NAME, name);
        field->setAccessibleName(name);
    }
}

}  // namespace raravu_rarive
