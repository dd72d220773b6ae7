#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/process/startup.h"
#include "raravu_rarive/settings/styles.h"
#include "raravu_rarive/window/contact_content.h"
#include "raravu_rarive/window/guide_content.h"
#include "raravu_rarive/window/named_sides.h"
#include "raravu_rarive/window/print_dialog.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QVBoxLayout>

#include <algorithm>

namespace raravu_rarive {

namespace {

// Percent of a line's own height, and pixels between the points of a list.
constexpr double POINT_LINE_HEIGHT = 110;
constexpr double POINT_GAP = 10;

// Qt paints a block's background neither in its margins nor in the room that a line height
// above one adds to its lines, so the blocks of one coloured band (the contact page's title and
// its introduction) would stand apart with white between them: blocks that follow one another
// on the same background touch, in lines of their fonts' own height.
void join_bands(QTextDocument* document) {
    QTextBlock above;
    for (QTextBlock block = document->begin(); block.isValid(); above = block, block = block.next()) {
        const QBrush band = block.blockFormat().background();
        if (band.style() == Qt::NoBrush || !above.isValid() || above.blockFormat().background() != band) continue;
        QTextBlockFormat upper;
        upper.setBottomMargin(0);
        upper.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
        QTextCursor(above).mergeBlockFormat(upper);
        QTextBlockFormat lower;
        lower.setTopMargin(0);
        lower.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
        QTextCursor(block).mergeBlockFormat(lower);
    }
}

// Qt leaves a block element's padding out of its rich text, so a band's text would touch the
// band's edges (the contact page's title at its side): the band's blocks move into a frame of
// the band's colour that pads them. A band in the page's own colour shows no edge and stays as
// it is. Qt sets a frame between two blocks of the page's flow; those take no room of their own.
constexpr double BAND_PADDING = 22;

void flatten(const QTextBlock& block) {
    if (!block.isValid() || !block.text().isEmpty()) return;
    QTextBlockFormat none;
    none.setLineHeight(0, QTextBlockFormat::FixedHeight);
    QTextCursor(block).setBlockFormat(none);
}

void pad_bands(QTextDocument* document, const QColor& page) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QBrush band = block.blockFormat().background();
        if (band.style() == Qt::NoBrush || band.color() == page ||
            QTextCursor(block).currentFrame() != document->rootFrame()) {
            continue;
        }
        // The frame takes the colour; the blocks keep the rest of their formats, which the move
        // into the frame does not carry.
        QList<QTextBlockFormat> formats;
        QTextBlock last = block;
        for (;;) {
            formats << last.blockFormat();
            formats.back().clearBackground();
            if (!last.next().isValid() || last.next().blockFormat().background() != band) break;
            last = last.next();
        }
        QTextCursor text(block);
        text.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QTextFrameFormat frame_format;
        frame_format.setBackground(band);
        frame_format.setPadding(BAND_PADDING);
        frame_format.setBorder(0);
        frame_format.setMargin(0);
        const QTextFrame* frame = text.insertFrame(frame_format);
        QTextBlock inside = document->findBlock(frame->firstPosition());
        for (const QTextBlockFormat& format : formats) {
            QTextCursor(inside).setBlockFormat(format);
            inside = inside.next();
        }
        flatten(document->findBlock(frame->firstPosition() - 1));
        block = document->findBlock(frame->lastPosition() + 1);
        flatten(block);
    }
}

// A point of a list whose text wraps reads as one point: its lines sit closer together than
// the points do. The sheet's line height spaces every line like a new point.
void space_points(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (!block.textList() || format.lineHeightType() != QTextBlockFormat::ProportionalHeight ||
            format.lineHeight() <= POINT_LINE_HEIGHT) {
            continue;
        }
        QTextBlockFormat closer;
        closer.setLineHeight(POINT_LINE_HEIGHT, QTextBlockFormat::ProportionalHeight);
        closer.setBottomMargin(std::max(format.bottomMargin(), POINT_GAP));
        QTextCursor(block).mergeBlockFormat(closer);
    }
}

// The page's text and the sides of its blocks as one edit, so that the document is laid out
// once, not after the text and again after every block it turns.
void fill_document(QTextBrowser* browser, const QString& html, bool named_sides, bool padded_bands) {
    QTextCursor edit(browser->document());
    edit.beginEditBlock();
    browser->setHtml(html);
    if (named_sides) keep_named_sides(*browser->document());
    join_bands(browser->document());
    if (padded_bands) pad_bands(browser->document(), browser->palette().color(QPalette::Base));
    space_points(browser->document());
    edit.endEditBlock();
}

}  // namespace

// ---- Guide and contact pages ---------------------------------------------------------------

QWidget* MainWindow::_build_guide_page() {
    // The browser is the page: no frame, no margins. A link in the guide never leaves the program.
    guide_browser = new QTextBrowser;
    guide_browser->setObjectName(QStringLiteral("GuideBrowser"));
    guide_browser->setOpenExternalLinks(false);
    return guide_browser;
}

QWidget* MainWindow::_build_contact_page() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    contact_browser = new QTextBrowser;
    contact_browser->setObjectName(QStringLiteral("GuideBrowser"));
    contact_browser->setOpenExternalLinks(true);
    copy_contact_button = new QPushButton;
    copy_contact_button->setObjectName(QStringLiteral("PrimaryButton"));
    layout->addWidget(contact_browser, 1);
    layout->addWidget(copy_contact_button, 0, Qt::AlignRight);
    return page;
}

void MainWindow::_fill_reference_documents(const QString& theme) {
    // A held page would lay its document out in the unstyled holder now and again in the
    // window's style when it joins; it is filled as it joins instead.
    for (QTextBrowser* browser : {guide_browser, contact_browser}) {
        if (isAncestorOf(browser)) _fill_reference_document(browser, theme);
    }
}

void MainWindow::_fill_reference_document(QTextBrowser* browser, const QString& theme) {
    const auto [accent, gold] = theme_guide_colours(theme);
    if (browser == guide_browser) {
        // Only the contact page's band is padded: the guide's tips and notes keep their close look.
        fill_document(guide_browser, guide_html(language(), accent, gold), true, false);
    } else {
        fill_document(contact_browser,
                      contact_html(language(), QString::fromLatin1(APPLICATION_VERSION), accent, gold), false, true);
    }
}

void MainWindow::_apply_reference_pages_language() {
    _fill_reference_documents(settings.theme);
    copy_contact_button->setText(t(QStringLiteral("copy_contact_email")));
    _translate_city_search();
}

// ---- Month print dialog --------------------------------------------------------------------

void MainWindow::_open_print_dialog(const PrintDialogInputs& inputs) {
    PrintDialogBoxes boxes = PrintDialogBoxes::standard();
    // Its warnings go through the window's seam like every other message box.
    boxes.warning = [this](QWidget* parent, const QString& title, const QString& text) {
        dialogs->warning(parent, title, text);
    };
    ZizareVurudPrintDialog dialog(inputs, this, std::move(boxes));
    dialog.exec();
}

}  // namespace raravu_rarive
