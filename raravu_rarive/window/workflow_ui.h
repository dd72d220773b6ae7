#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>
#include <map>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace raravu_rarive {

class HeaderNoticeLayout;
class MainWindow;

// A round status lamp in one colour: a glowing lens while lit, a dim one while not.
class ModeLED : public QWidget {
    Q_OBJECT

public:
    explicit ModeLED(const QString& colour, QWidget* parent = nullptr);
    bool active() const { return _active; }
    // Repaints only when the state changes.
    void set_active(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _colour;
    bool _active = false;
};

// The window in the order of an operator's work: the Friday, occasions and broadcast-window
// pages, the sidebar in that order, one unsaved draft of the scheduled-programme form per
// section, and the texts and button roles of the workflow. It has no constructor of its own:
// its routines run on the one window object, built once by `_build_workflow_frame` and
// `_build_workflow_pages`.
class WorkflowUI : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // The values of the scheduled-programme form, widget by widget, in the form's own order.
    using FormDraft = std::vector<std::pair<QPointer<QWidget>, QVariant>>;

    // The section pages by stack index; "occasion" stands for the occasion being edited.
    static const std::map<int, QString> PROFILE_PAGES;

    // The sidebar in the workflow's order and the section pages' stand-ins.
    void _build_workflow_frame();
    // The section pages, and the cards and editors moved onto them.
    void _build_workflow_pages();
    FormDraft _read_schedule_draft() const;
    void _restore_schedule_draft(const QString& profile);
    void _activate_profile_page(int index);
    void _occasion_context_changed();
    void _translate_workflow();
    void _colour_workflow_controls();

    // ---- Workflow state: set once by `_build_workflow_pages` -------------------------------
    bool _workflow_ready = false;
    std::array<int, 16> navigation_order{};
    std::map<QString, FormDraft> _profile_form_drafts;
    QString _form_profile = QStringLiteral("general");
    FormDraft _default_profile_draft;

    QScrollArea* friday_page = nullptr;
    QScrollArea* occasions_page = nullptr;
    QScrollArea* broadcast_windows_page = nullptr;
    QLabel* occasion_setup_note = nullptr;
    QLabel* generation_prerequisite = nullptr;
    QScrollArea* navigation_scroll = nullptr;
    HeaderNoticeLayout* header_notice_layout = nullptr;

private:
    MainWindow& _window();
    const MainWindow& _window() const;
    void _rebuild_sidebar();
};

}  // namespace raravu_rarive
