/*
 * Builds the Qt style sheet text for the application's windows and picks a pair of guide colours
 * for a theme. Two constant sheets written in green are joined, the path of the drop-down arrow is
 * filled in, and the greens are swapped for the chosen theme's colours as plain text; rules for
 * the prayer cards, worked out from the settings, come last. The order of these parts matters,
 * because among style rules of equal weight the later one wins. The theme table is filled during
 * static initialisation and only read after that. A wrongly shaped gradient entry ends in a thrown
 * ValueError or TypeError, not in a partial sheet.
 */
#include "raravu_rarive/settings/styles.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"

#include <QStringList>

#include <cmath>

namespace raravu_rarive {

// Base sheet, written in the emerald colours. The navTone rules weigh the same as NavButton's
// :hover and :checked rules (one type, one id, one attribute or state), so the state rules must
// stay below them or the tones would hide them. Pressing a plain QPushButton moves its face down
// without resizing it: 1+9+9+3 = 22 pixels of border and padding become 1+11+9+1 = 22. Colours
// meant to follow the theme must be spelled in lower-case hex exactly as in palette(), or no swap
// finds them.
const QString EMERALD_QSS = QStringLiteral(R"qss(
/* ---- Base text ---- */
* {
    font-family: "Segoe UI", "Noto Sans Arabic", "Arial";
    font-size: 14px;
    color: #17251f;
}

/* ---- Window frame ---- */
QMainWindow, QWidget#Root {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #f8f7f0, stop:1 #eaf1ed);
}
QWidget#Sidebar {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #062e29, stop:.45 #073c32, stop:1 #0b5547);
    border: none;
}
QLabel#BrandArabic {
    color: #ffffff;
    font-size: 21px;
    font-weight: 800;
    background: transparent;
}
QLabel#BrandEnglish {
    color: #d8b96b;
    font-size: 12px;
    font-weight: 700;
    letter-spacing: 2px;
    background: transparent;
}

/* ---- Navigation ---- */
/* Content, padding and borders add up to the 38 pixels the sidebar gives an entry, whatever the
   line height of the font in use; the sheet's sizes would otherwise beat the sidebar's. */
QPushButton#NavButton {
    color: #f7fbf9;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #176a59, stop:1 #0b4138);
    border: 1px solid rgba(255,255,255,38);
    border-bottom: 3px solid rgba(0,0,0,75);
    border-radius: 12px;
    padding: 4px 8px;
    min-height: 26px;
    max-height: 26px;
    text-align: left;
    font-size: 14px;
    font-weight: 600;
}
QPushButton#NavButton[navTone="playing_now_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b06a22, stop:1 #694017);
}
QPushButton#NavButton[navTone="playlist_builder_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #28758b, stop:1 #174453);
}
QPushButton#NavButton[navTone="remembrances_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #248b82, stop:1 #15524e);
}
QPushButton#NavButton[navTone="programs_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #775b9b, stop:1 #43325c);
}
QPushButton#NavButton[navTone="mixer_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #a56b3e, stop:1 #5b3824);
}
QPushButton#NavButton[navTone="adhan"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #984952, stop:1 #592730);
}
QPushButton#NavButton[navTone="calculator"], QPushButton#NavButton[navTone="print"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #5277a3, stop:1 #2d4565);
}
QPushButton#NavButton[navTone="cities"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #3587a0, stop:1 #205366);
}
QPushButton#NavButton[navTone="commands"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #68746f, stop:1 #38433f);
}
QPushButton#NavButton[navTone="guide"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #8e7650, stop:1 #55452e);
}
QPushButton#NavButton[navTone="contact"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #4c7f72, stop:1 #294b43);
}
QPushButton#NavButton[navTone="settings"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #747c88, stop:1 #424853);
}
QPushButton#NavButton:hover {
    color: #ffffff;
    border: 1px solid #f0d47c;
    border-bottom: 3px solid #8a671c;
    font-weight: 850;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #43b39a, stop:.55 #227e6d, stop:1 #d8ad45);
}
QPushButton#NavButton:checked {
    background: #257c65;
    color: #fff4cd;
    border: 2px solid #e5c25c;
    font-weight: 850;
}
/* The keyboard's place: a white frame that neither the hover's nor the open page's gold is. */
QPushButton#NavButton:focus {
    border: 2px solid #ffffff;
}
QPushButton#NavButton:disabled {
    color: rgba(247,251,249,120);
    background: rgba(255,255,255,24);
    border: 1px dashed rgba(255,255,255,70);
}
/* With its border the key is no larger than the 34 by 32 pixels the header gives it. */
QPushButton#SidebarToggle {
    min-width: 32px;
    min-height: 30px;
    font-size: 20px;
    color: #073c32;
    background: rgba(7,60,50,18);
    border: 1px solid rgba(7,60,50,60);
    border-radius: 8px;
    padding: 0px;
}
QPushButton#SidebarToggle:hover {
    background: rgba(7,60,50,36);
    border: 1px solid #f0d47c;
}
QLabel#PageTitle {
    color: #073c32;
    font-size: 18px;
    font-weight: 800;
}
QLabel#PageSubtitle {
    color: #708078;
    font-size: 13px;
}
QFrame#CompactHeader {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #edf5f0, stop:.62 #f9f7ed, stop:1 #dcebe4);
    border: 1px solid #b9cec3;
    border-radius: 10px;
}
QPushButton#HeaderCity {
    color: #315c50;
    font-weight: 750;
    background: #dcebe4;
    border: 1px solid #b4cabf;
    border-radius: 8px;
    padding: 5px 12px;
}

/* ---- Cards ---- */
QFrame#Card {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #ffffff, stop:1 #eef5f1);
    border: 1px solid #b8cec3;
    border-radius: 16px;
}
QFrame#Card:hover {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #fffdf7, stop:1 #f5efdc);
    border: 1px solid #c6a64c;
}
QFrame#HeroCard {
    background: #0c4b3e;
    border: 1px solid #1f6455;
    border-radius: 20px;
}
QLabel#HeroCaption {
    color: #d5e8df;
    font-size: 14px;
    font-weight: 700;
    background: transparent;
}
QLabel#HeroPrayer {
    color: #ffffff;
    font-size: 30px;
    font-weight: 850;
    background: transparent;
}
QLabel#HeroCountdown {
    color: #ffe7a1;
    font-size: 34px;
    font-weight: 850;
    background: transparent;
}
QLabel#HeroMeterCaption {
    color: #cfe2d9;
    font-size: 12px;
    font-weight: 700;
    background: transparent;
}
QLabel#TopClock {
    color: #e2c476;
    font-size: 30px;
    font-weight: 850;
    letter-spacing: 2px;
    background: transparent;
}
QLabel#TopClock:hover {
    color: #ffe7a1;
}

/* ---- Receiver console ---- */
QFrame#HeroCard[panelRole="stereoConsole"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:.07 #e6e9e5, stop:.2 #c8cdc9, stop:.4 #aab0ac, stop:.6 #8f9692, stop:.78 #727975, stop:.92 #565c59, stop:1 #3d4240);
    border: 2px solid #282d2a;
    border-top: 2px solid #f8faf6;
    border-bottom: 6px solid #202421;
    border-radius: 14px;
}
QFrame#ReceiverClockModule, QFrame#ReceiverMeterModule {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #090e0c, stop:1 #1a221f);
    border: 2px inset #747b76;
    border-radius: 8px;
}
QFrame#ReceiverClockModule QLabel#TopClock {
    color: #f4bd49;
    font-family: "Consolas";
    font-size: 34px;
}
QLabel#ReceiverDate {
    color: #dce6e0;
    font-size: 13px;
    font-weight: 700;
    background: transparent;
}
QLabel#ConsoleScrew {
    background: qradialgradient(cx:0.4, cy:0.35, radius:0.7, fx:0.35, fy:0.3, stop:0 #ffffff, stop:0.45 #a9afab, stop:1 #3a403d);
    border: 1px solid #2a2f2c;
    border-radius: 6px;
    min-width: 12px;
    max-width: 12px;
    min-height: 12px;
    max-height: 12px;
}
QLabel#StereoBrand {
    color: #e9eeea;
    font-size: 20px;
    font-weight: 900;
    background: #1e2422;
    border: 1px solid #3a413d;
    border-radius: 6px;
    padding: 4px 10px;
}

/* ---- Labels ---- */
QLabel#CardCaption {
    color: #56685f;
    font-size: 13px;
    font-weight: 700;
}
QLabel#PrayerName {
    color: #0b493c;
    font-size: 16px;
    font-weight: 800;
}
QLabel#PrayerTime {
    color: #13251e;
    font-size: 27px;
    font-weight: 850;
}
QLabel#SectionTitle {
    color: #0b493c;
    font-size: 17px;
    font-weight: 800;
}
QLabel#PrayerFolderTitle {
    color: #0b493c;
    font-size: 15px;
    font-weight: 750;
}
QLabel#ResultCompact {
    color: #0b493c;
    font-size: 15px;
    font-weight: 700;
}
QLabel#NowPlaying {
    color: #0b493c;
    font-size: 15px;
    font-weight: 750;
}
QLabel#ScheduledCaption {
    color: #6a5424;
    font-size: 12px;
    font-weight: 800;
}
QLabel#ScheduledNowPlaying {
    color: #3f2f10;
    font-size: 14px;
    font-weight: 750;
}
QLabel#TimeReadout {
    color: #2f4038;
    font-family: "Consolas";
    font-size: 13px;
}
QLabel#Result {
    color: #0b493c;
    font-size: 26px;
    font-weight: 850;
    background: #f4faf7;
    border: 1px solid #c8dcd2;
    border-radius: 12px;
    padding: 14px;
}
QLabel#Note {
    color: #5b4a1c;
    background: #fff9e9;
    border: 1px solid #ead9a4;
    border-radius: 10px;
    padding: 10px;
}

/* ---- Push buttons ---- */
/* Qt sets the icon of a dialog's key 4 pixels from its words, a gap no sheet widens: the icon
   touched the text. The window's own keys carry words alone, and so do those of Qt's dialogs. */
QDialogButtonBox {
    dialogbuttonbox-buttons-have-icons: 0;
}
QPushButton {
    color: #ffffff;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #21816c, stop:0.55 #0e5748, stop:1 #083e34);
    border: 1px solid #073c32;
    border-bottom: 3px solid #062f28;
    border-radius: 9px;
    padding: 9px 15px;
    font-weight: 650;
}
QPushButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #36a088, stop:1 #176c59);
}
QPushButton:pressed {
    background: #083e34;
    border-bottom: 1px solid #062f28;
    padding-top: 11px;
}
QPushButton:disabled {
    background: #c8cfcb;
    color: #818984;
    border: 1px solid #b5bdb8;
    border-bottom: 3px solid #b5bdb8;
}
QPushButton#Secondary {
    color: #0d5143;
    background: #e7f1ec;
    border: 1px solid #c9ddd3;
    border-bottom: 3px solid #c9ddd3;
}
QPushButton#Secondary:hover {
    background: #d9e9e1;
}
QPushButton#Secondary:pressed {
    background: #d9e9e1;
    border-bottom: 1px solid #c9ddd3;
    padding-top: 11px;
}
QPushButton#Danger {
    color: #ffffff;
    background: #a44242;
    border: 1px solid #7f3030;
    border-bottom: 3px solid #5f2323;
}
QPushButton#Danger:hover {
    background: #b54d4d;
}
QPushButton#Danger:pressed {
    background: #8f3737;
    border-bottom: 1px solid #5f2323;
    padding-top: 11px;
}
QPushButton#Secondary:disabled, QPushButton#Danger:disabled {
    background: #c8cfcb;
    color: #818984;
    border: 1px solid #b5bdb8;
    border-bottom: 3px solid #b5bdb8;
}
QPushButton#GenerateNowButton {
    background: #c62828;
    color: #ffffff;
    border: 2px solid #8e1717;
    border-radius: 12px;
    padding: 14px 20px;
    font-size: 20px;
    font-weight: 850;
}
QPushButton#GenerateNowButton:hover {
    background: #dc3434;
}
QPushButton#GenerateNowButton:pressed {
    background: #941b1b;
}
QPushButton#GenerateNowButton:disabled {
    background: #bda3a3;
    color: #f4eeee;
    border: 2px solid #a78e8e;
}
QPushButton#LiveButton, QPushButton#LiveTakeoverButton {
    background: #d9a62e;
    color: #2f2206;
    border: 1px solid #9a6b0d;
    border-radius: 9px;
}
QPushButton#LiveButton[liveActive="true"], QPushButton#LiveTakeoverButton[liveActive="true"] {
    background: #c0262c;
    color: #ffffff;
}
QLabel#LiveStatus {
    background: #e4b93f;
    color: #342505;
    border-radius: 8px;
    padding: 6px 10px;
}
QLabel#LiveStatus[liveActive="true"] {
    background: #b3242a;
    color: #ffffff;
}
QFrame#MixerChannel {
    background: #f1f6f3;
    border: 1px solid #c3d6cc;
    border-radius: 10px;
}
QLabel#MixerChannelTitle {
    color: #0b493c;
    font-weight: 800;
}
QLabel#MixerGain {
    color: #1d3b31;
    font-family: "Consolas";
}
QProgressBar#MixerMeter {
    background: #e1ebe6;
    border: 1px solid #bfd2c8;
    border-radius: 4px;
}
QProgressBar#MixerMeter::chunk {
    background: #2a9d6f;
}
QPushButton#PlayerButton {
    min-width: 32px;
    max-width: 32px;
    min-height: 32px;
    max-height: 32px;
    border-radius: 16px;
    padding: 0px;
    font-size: 14px;
}
QPushButton#PlayButton {
    min-width: 40px;
    max-width: 40px;
    min-height: 40px;
    max-height: 40px;
    border-radius: 20px;
    padding: 0px;
    font-size: 16px;
    background: #d1ad55;
    color: #18352d;
    border: 1px solid #a8852f;
    border-bottom: 3px solid #7d6121;
}
QPushButton#PlayButton:hover {
    background: #dcbb66;
}
QPushButton#MiniPlayerButton {
    min-width: 30px;
    max-width: 30px;
    min-height: 30px;
    max-height: 30px;
    border-radius: 15px;
    padding: 0px;
    background: #b88930;
    color: #ffffff;
    border: 1px solid #8c6722;
}

/* ---- Input fields ---- */
QLineEdit, QPlainTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #eaf3ef);
    color: #17251f;
    border: 1px solid #cfd9d3;
    border-radius: 8px;
    padding: 8px 10px;
    min-height: 20px;
}
QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus {
    border: 1px solid #19806a;
}
QComboBox {
    padding-right: 36px;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 32px;
    border-left: 1px solid #b8d0c5;
    border-top-right-radius: 8px;
    border-bottom-right-radius: 8px;
}
QComboBox::down-arrow {
    image: url("__COMBO_ARROW__");
    width: 14px;
    height: 9px;
}
QComboBox:on {
    border: 1px solid #b88930;
}
QComboBox QAbstractItemView {
    background: #ffffff;
    border: 1px solid #9ebdb0;
    selection-background-color: #d8b96b;
    selection-color: #17352d;
}
/* An open list draws its rows as menu entries of the combo box, which take neither the list's
   selection colours nor its item rules: the row under the pointer, the current one when the
   list opens, would take the dark menu highlight. Every row is drawn by these rules, so that
   the rows keep one indent. */
QComboBox::item {
    background: #ffffff;
    color: #17251f;
}
QComboBox::item:selected {
    background: #d8b96b;
    color: #17352d;
}
/* Once the sheet draws a field's frame it draws its buttons too: each step button and arrow is
   given here, or it shows as an empty box. The arrows are chevrons like the combo box's. */
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border;
    width: 22px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef5f1, stop:1 #d6e6de);
    border: 1px solid #b8d0c5;
}
QAbstractSpinBox::up-button {
    subcontrol-position: top right;
    margin: 3px 3px 0px 3px;
    border-top-left-radius: 5px;
    border-top-right-radius: 5px;
}
QAbstractSpinBox::down-button {
    subcontrol-position: bottom right;
    margin: 0px 3px 3px 3px;
    border-bottom-left-radius: 5px;
    border-bottom-right-radius: 5px;
}
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover {
    background: #d3e7dd;
    border: 1px solid #19806a;
}
QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed {
    background: #bcd7ca;
}
QAbstractSpinBox::up-arrow {
    image: url(":/arrows/up.svg");
    width: 10px;
    height: 6px;
}
QAbstractSpinBox::down-arrow {
    image: url(":/arrows/down.svg");
    width: 10px;
    height: 6px;
}
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off {
    image: url(":/arrows/up_off.svg");
}
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off {
    image: url(":/arrows/down_off.svg");
}
/* A date edit with a calendar opens it like a combo box opens its list, and looks the same. */
QDateEdit[calendarPopup="true"] {
    padding-right: 36px;
}
QDateEdit[calendarPopup="true"]::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 32px;
    border-left: 1px solid #b8d0c5;
    border-top-right-radius: 8px;
    border-bottom-right-radius: 8px;
}
QDateEdit[calendarPopup="true"]::down-arrow {
    image: url("__COMBO_ARROW__");
    width: 14px;
    height: 9px;
}
QDateEdit[calendarPopup="true"]:on {
    border: 1px solid #b88930;
}

/* ---- Lists, sliders, scroll areas, guide, check boxes, tooltips ---- */
QListWidget, QListView, QTableWidget, QTableView, QTreeWidget, QTreeView {
    background: #ffffff;
    alternate-background-color: #f2f7f4;
    color: #17251f;
    border: 1px solid #cfdcd5;
    border-radius: 10px;
    gridline-color: #dde7e2;
    selection-background-color: #cfe5da;
    selection-color: #10251d;
}
QHeaderView::section {
    background: #e4eee9;
    color: #1f3d33;
    border: none;
    border-bottom: 1px solid #c5d6cd;
    padding: 6px 8px;
    font-weight: 700;
}
QSlider::groove:horizontal {
    height: 5px;
    background: #d4ded8;
    border-radius: 2px;
}
QSlider::sub-page:horizontal {
    background: #16806a;
    border-radius: 2px;
}
QSlider::handle:horizontal {
    background: #d1ad55;
    border: 1px solid #a8852f;
    width: 16px;
    margin: -6px 0px;
    border-radius: 8px;
}
QScrollArea {
    border: none;
    background: transparent;
}
QScrollArea > QWidget > QWidget {
    background: transparent;
}
/* Scroll bars: a rounded track, a handle that stands out of it and step buttons with arrows. */
QScrollBar:vertical {
    background: #e3ede8;
    width: 14px;
    margin: 14px 0px 14px 0px;
    border: none;
    border-radius: 7px;
}
QScrollBar:horizontal {
    background: #e3ede8;
    height: 14px;
    margin: 0px 14px 0px 14px;
    border: none;
    border-radius: 7px;
}
QScrollBar::handle:vertical {
    background: #8fb2a3;
    min-height: 28px;
    margin: 2px;
    border-radius: 5px;
}
QScrollBar::handle:horizontal {
    background: #8fb2a3;
    min-width: 28px;
    margin: 2px;
    border-radius: 5px;
}
QScrollBar::handle:hover {
    background: #16806a;
}
QScrollBar::handle:pressed {
    background: #0b493c;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: transparent;
}
QScrollBar::sub-line, QScrollBar::add-line {
    subcontrol-origin: margin;
    background: #d6e6de;
    border: none;
    border-radius: 7px;
}
QScrollBar::sub-line:vertical {
    subcontrol-position: top;
    height: 14px;
}
QScrollBar::add-line:vertical {
    subcontrol-position: bottom;
    height: 14px;
}
QScrollBar::sub-line:horizontal {
    subcontrol-position: left;
    width: 14px;
}
QScrollBar::add-line:horizontal {
    subcontrol-position: right;
    width: 14px;
}
QScrollBar::sub-line:hover, QScrollBar::add-line:hover {
    background: #c4dbcf;
}
QScrollBar::up-arrow {
    image: url(":/arrows/up.svg");
    width: 8px;
    height: 5px;
}
QScrollBar::down-arrow {
    image: url(":/arrows/down.svg");
    width: 8px;
    height: 5px;
}
QScrollBar::left-arrow {
    image: url(":/arrows/left.svg");
    width: 5px;
    height: 8px;
}
QScrollBar::right-arrow {
    image: url(":/arrows/right.svg");
    width: 5px;
    height: 8px;
}
/* Right to left the step buttons trade ends, and their arrows still point outwards. */
QScrollBar[layoutDirection="RightToLeft"]::left-arrow {
    image: url(":/arrows/right.svg");
}
QScrollBar[layoutDirection="RightToLeft"]::right-arrow {
    image: url(":/arrows/left.svg");
}
QTextBrowser#GuideBrowser {
    background: #ffffff;
    border: 1px solid #dce4df;
    border-radius: 14px;
    padding: 12px;
}
QCheckBox {
    spacing: 8px;
}
QCheckBox::indicator {
    width: 18px;
    height: 18px;
}
QToolTip {
    color: #ffffff;
    background: #173d34;
    border: 1px solid #0f2b24;
    border-radius: 6px;
    padding: 5px 8px;
}

/* ---- Prayer cards ---- */
QFrame#PrayerCard {
    border: 1px solid rgba(255,255,255,145);
    border-bottom: 4px solid rgba(25,35,31,85);
    border-radius: 17px;
}
QFrame#PrayerCard QLabel {
    color: #ffffff;
    background: transparent;
}
QFrame#PrayerCard[prayerKey="fajr"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #596775, stop:1 #e18a49);
}
QFrame#PrayerCard[prayerKey="sunrise"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #e56f28, stop:1 #f6d65f);
}
QFrame#PrayerCard[prayerKey="sunrise"] QLabel {
    color: #3d2814;
}
QFrame#PrayerCard[prayerKey="dhuhr"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #d85643, stop:1 #9e272c);
}
QFrame#PrayerCard[prayerKey="asr"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #ed762f, stop:1 #563047);
}
QFrame#PrayerCard[prayerKey="maghrib"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #9d3934, stop:1 #4d2432);
}
QFrame#PrayerCard[prayerKey="isha"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b66234, stop:1 #10131c);
}
QFrame#PrayerCard[activePrayer="true"] {
    border: 3px solid #ffe59a;
    border-bottom: 6px solid #8c6a23;
}
QFrame#HeroCard[nextPrayer="fajr"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #596775, stop:1 #e18a49);
}
QFrame#HeroCard[nextPrayer="dhuhr"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #d85643, stop:1 #9e272c);
}
QFrame#HeroCard[nextPrayer="asr"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ed762f, stop:1 #563047);
}
QFrame#HeroCard[nextPrayer="maghrib"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #9d3934, stop:1 #4d2432);
}
QFrame#HeroCard[nextPrayer="isha"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #b66234, stop:1 #10131c);
}

/* ==== Broadcast console refinements: these repeat earlier selectors on purpose ==== */

/* Live controls */
QPushButton#LiveButton, QPushButton#LiveTakeoverButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffe36d, stop:1 #c99017);
    color: #382707;
    border: 1px solid #9a6b0d;
    border-bottom: 3px solid #71500e;
    border-radius: 9px;
    padding: 8px 14px;
    font-weight: 850;
}
QPushButton#LiveButton:hover, QPushButton#LiveTakeoverButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff08e, stop:1 #d9a126);
}
QPushButton#LiveButton[liveActive="true"], QPushButton#LiveTakeoverButton[liveActive="true"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e63438, stop:1 #8a1117);
    color: #ffffff;
    border: 1px solid #6f0b10;
    border-bottom: 3px solid #6f0b10;
}
QPushButton#LiveButton[liveActive="true"][pulseOn="true"], QPushButton#LiveTakeoverButton[liveActive="true"][pulseOn="true"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ff6266, stop:1 #d1121a);
    border: 2px solid #ffb0a8;
}
QLabel#LiveStatus {
    background: #e4b93f;
    color: #342505;
    border: 1px solid #b88f22;
    border-radius: 8px;
    padding: 6px 10px;
    font-weight: 850;
}
QLabel#LiveStatus[liveWaiting="true"] {
    background: #b06a12;
    color: #ffffff;
    border: 1px solid #7f4b0b;
}
QLabel#LiveStatus[liveActive="true"] {
    background: #8a1117;
    color: #ffffff;
    border: 1px solid #6f0b10;
}
QLabel#LiveStatus[liveActive="true"][pulseOn="true"] {
    background: #ef3038;
    border: 1px solid #ffaaa2;
}

/* Playlist policy bar and automation switches */
QFrame#PlaylistPolicyBar {
    background: #ffe7e7;
    border: 1px solid #d69494;
    border-radius: 9px;
}
QFrame#PlaylistPolicyBar[dailyActive="true"] {
    background: #dff5e7;
    border: 1px solid #70b98b;
}
QCheckBox[automationState="enabled"] {
    color: #0d6b38;
    font-weight: 800;
}
QCheckBox[automationState="disabled"] {
    color: #a02b2b;
    font-weight: 800;
}

/* Mixer strip: dark studio look */
QFrame#MixerChannel {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2b3431, stop:.52 #18201d, stop:1 #0c1210);
    border: 1px solid #4d5b56;
    border-bottom: 4px solid #080c0b;
    border-radius: 10px;
}
QFrame#MixerChannel QLabel {
    color: #c8d2cd;
    background: transparent;
}
QLabel#MixerChannelTitle, QFrame#MixerChannel QLabel#MixerChannelTitle {
    color: #f1d372;
    font-weight: 850;
}
QLabel#MixerGain, QFrame#MixerChannel QLabel#MixerGain {
    color: #65f0a9;
    background: #07100c;
    border: 1px solid #31463d;
    border-radius: 4px;
    padding: 2px 6px;
    font-family: "Consolas";
}
QProgressBar#MixerMeter {
    background: #15241e;
    border: 1px solid #09130f;
    border-radius: 3px;
}
QProgressBar#MixerMeter::chunk {
    background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 #22a96f, stop:.72 #e6c23e, stop:1 #d62f2f);
}
QPushButton#MixerMute, QPushButton#MixerSolo {
    background: #303a36;
    color: #d3dcd7;
    border: 1px solid #46524d;
    border-bottom: 3px solid #080c0a;
    border-radius: 6px;
    padding: 4px 8px;
    font-weight: 800;
}
QPushButton#MixerMute:checked {
    background: #d12a32;
    color: #ffffff;
    border: 1px solid #ff7074;
}
QPushButton#MixerSolo:checked {
    background: #e6bd35;
    color: #271c03;
    border: 1px solid #ffe983;
}

/* Player cards by role and studio skin */
QFrame#Card[panelRole="persistentPlayer"], QFrame#Card[panelRole="scheduledPlayer"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fffaf0, stop:1 #efe3c3);
    border: 1px solid #8c6722;
    border-bottom: 4px solid #5b4217;
    border-radius: 14px;
}
QFrame#Card[panelRole="scheduledPlayer"] {
    border-radius: 10px;
}
QFrame#Card[panelRole="scheduledPlayer"] QLabel {
    font-size: 12px;
}
QFrame#Card[panelRole="persistentPlayer"][studioSkin="broadcast_gold"], QFrame#Card[panelRole="scheduledPlayer"][studioSkin="broadcast_gold"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fffdf4, stop:.62 #efe2b9, stop:1 #c9a34c);
}
QFrame#Card[panelRole="persistentPlayer"][studioSkin="night_studio"], QFrame#Card[panelRole="scheduledPlayer"][studioSkin="night_studio"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #121d29, stop:.55 #22394b, stop:1 #10151e);
    border-color: #41718f;
}
QFrame#Card[panelRole="persistentPlayer"][studioSkin="night_studio"] QLabel, QFrame#Card[panelRole="scheduledPlayer"][studioSkin="night_studio"] QLabel {
    color: #d8edf8;
}
QFrame#Card[panelRole="persistentPlayer"][studioSkin="classic_console"], QFrame#Card[panelRole="scheduledPlayer"][studioSkin="classic_console"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d8d3c8, stop:.48 #87847b, stop:1 #454641);
    border-color: #32332f;
}

/* Receiver console shell: one metal chassis for the clock deck, the player deck and the event deck */
QFrame#ReceiverConsoleShell {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #151a18, stop:.035 #747b76, stop:.08 #e7e9e4, stop:.16 #6b726e, stop:.49 #252b28, stop:.76 #0f1412, stop:.9 #555c58, stop:1 #080b0a);
    border: 3px solid #111513;
    border-top: 3px solid #f5f7f1;
    border-bottom: 8px solid #090c0b;
    border-radius: 20px;
}
QFrame#ReceiverConsoleShell[compactConsole="true"] {
    border: 2px solid #111513;
    border-top: 2px solid #eef2ed;
    border-bottom: 4px solid #090c0b;
    border-radius: 12px;
}
QFrame#ReceiverConsoleShell QFrame#HeroCard[panelRole="stereoConsole"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f6f2, stop:.1 #d9ddd8, stop:.5 #9ea5a1, stop:.9 #5d6460, stop:1 #3d4240);
    border: 2px solid #282d2a;
    border-top: 2px solid #f8faf6;
    border-bottom: 6px solid #202421;
    border-radius: 14px;
}
QFrame#ReceiverConsoleShell QFrame#Card[panelRole="persistentPlayer"], QFrame#ReceiverConsoleShell QFrame#Card[panelRole="persistentPlayer"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff6d8, stop:.2 #f0d88f, stop:.5 #c9a34c, stop:.82 #a57f2f, stop:1 #7b5b1f);
    border: 1px solid #8c6722;
    border-bottom: 4px solid #5b4217;
    border-radius: 14px;
}
QFrame#ReceiverConsoleShell[compactConsole="true"] QFrame#Card[panelRole="persistentPlayer"], QFrame#ReceiverConsoleShell[compactConsole="true"] QFrame#Card[panelRole="persistentPlayer"]:hover {
    border-radius: 8px;
    border-top: 1px solid #d9ddd7;
    border-bottom: 2px solid #111513;
}
QFrame#ReceiverConsoleShell QFrame#Card[panelRole="persistentPlayer"] QLabel {
    color: #142d27;
    font-weight: 800;
}
QFrame#ReceiverConsoleShell QFrame#EventDeck, QFrame#ReceiverConsoleShell QFrame#EventDeck:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3c4340, stop:.12 #6f7672, stop:.5 #262c29, stop:1 #101513);
    border: 2px solid #0d100f;
    border-top: 2px solid #9aa19d;
    border-bottom: 5px solid #070908;
    border-radius: 14px;
}
QFrame#EventDeck QLabel#ScheduledCaption, QFrame#ReceiverConsoleShell QFrame#EventDeck QLabel#ScheduledCaption {
    color: #f3d879;
    font-weight: 900;
    background: transparent;
}
QFrame#ReceiverConsoleShell QLabel#ScheduledNowPlaying {
    color: #ffe69b;
    background: transparent;
}
QFrame#ReceiverConsoleShell QLabel#NowPlaying, QFrame#ReceiverConsoleShell QFrame#Card[panelRole="persistentPlayer"] QLabel#NowPlaying {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #26332e, stop:1 #07100d);
    color: #9cffbd;
    border: 2px inset #6a746e;
    border-radius: 6px;
    padding: 6px 10px;
    font-family: "Consolas";
    font-size: 16px;
}
QFrame#ReceiverBrandModule {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0b0f0d, stop:1 #1c2320);
    border: 2px inset #858c87;
    border-radius: 8px;
}
QLabel#StereoBrand {
    color: #f5cf62;
    background: transparent;
    border: none;
    padding: 0px;
    font-family: "Segoe UI Black";
    font-size: 24px;
    font-weight: 950;
    letter-spacing: 2px;
}
QLabel#StereoBrandSubtitle {
    color: #ffffff;
    font-size: 9px;
    font-weight: 900;
    background: transparent;
}

/* Transport keys */
QPushButton#ConsoleTransportKey, QPushButton#EventTransportKey {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f3f5f1, stop:.45 #b8beba, stop:1 #6b726e);
    color: #111513;
    border: 1px solid #2b302d;
    border-bottom: 4px solid #121614;
    border-radius: 7px;
    padding: 7px 12px;
    font-weight: 850;
}
QPushButton#DeckTransportKey {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f3f5f1, stop:.45 #b8beba, stop:1 #6b726e);
    color: #111513;
    border: 1px solid #2b302d;
    border-bottom: 5px solid #121614;
    border-radius: 8px;
    padding: 8px 14px;
    font-weight: 850;
}
/* Glyphs that only a symbol font holds: named, it is found at once instead of after asking
   for every installed font in turn, at each size that shows them. */
QPushButton#DeckTransportKey[symbolGlyph="true"] {
    font-family: "Segoe UI", "Noto Sans Arabic", "Arial", "Noto Sans Symbols2";
}
QPushButton#ConsoleTransportKey:hover, QPushButton#EventTransportKey:hover, QPushButton#DeckTransportKey:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff2ba, stop:.5 #d8b24b, stop:1 #8e6b1d);
    color: #1e1503;
}
QPushButton#ConsoleTransportKey:pressed, QPushButton#EventTransportKey:pressed {
    border-bottom: 1px solid #121614;
    padding-top: 10px;
}
QPushButton#DeckTransportKey:pressed {
    border-bottom: 1px solid #121614;
    padding-top: 12px;
}
/* The keyboard's place on the console: a bright blue frame, as wide in all as the key's own. */
QPushButton#ConsoleTransportKey:focus, QPushButton#EventTransportKey:focus, QPushButton#MiniDashboardButton:focus {
    border: 2px solid #2fb8ff;
    border-bottom: 3px solid #2fb8ff;
}
QPushButton#DeckTransportKey:focus {
    border: 2px solid #2fb8ff;
    border-bottom: 4px solid #2fb8ff;
}
QPushButton#MiniDashboardButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff4c0, stop:.5 #d7b249, stop:1 #745714);
    color: #2b1f05;
    border: 1px solid #5e4511;
    border-bottom: 4px solid #2b1f07;
    border-radius: 8px;
    /* The house sign is one glyph, small for its font: it takes the key's whole face. */
    padding: 0px 2px;
    font-size: 30px;
    font-weight: 850;
}
QPushButton#MiniDashboardButton:hover {
    background: #0c6957;
    color: #ffffff;
    border: 1px solid #edcf72;
    border-bottom: 4px solid #2b1f07;
}

/* Power status */
QLabel#PowerStatus {
    background: #e8efeb;
    color: #4c5c54;
    border: 1px solid #c8d6cf;
    border-radius: 8px;
    padding: 6px 10px;
    font-weight: 750;
}
QLabel#PowerStatus[powerState="scheduled"] {
    background: #e5f4eb;
    color: #0b5d32;
    border: 1px solid #6db58a;
}
QLabel#PowerStatus[powerState="executing"] {
    background: #fff0d8;
    color: #7a4b05;
    border: 1px solid #d49a31;
}
)qss");

// Second sheet, joined below the base one so that its rules win at equal weight: lists take the
// background #edf5f1 from here but keep the base sheet's 10 pixel radius, which is not set here.
// The friday_page, occasions_page and broadcast_windows_page tones stand below the base :hover and
// :checked rules and would cover them, so both states are repeated with the tone in the selector;
// another tone added here needs the same. The actionRole rules name #Secondary and #Danger as
// well, because an id outweighs an attribute.
const QString WORKFLOW_QSS = QStringLiteral(R"qss(
/* ==== Editing pages ==== */
QLabel#HeaderNotice {
    background: #fff0cb;
    color: #593c0a;
    border: 1px solid #cda64b;
    border-radius: 7px;
    padding: 4px 8px;
    font-size: 13px;
    font-weight: 700;
}
QLabel#WorkflowNotice {
    background: #fff0c9;
    color: #593c0a;
    border: 1px solid #caa146;
    border-radius: 10px;
    padding: 12px;
    font-size: 15px;
    font-weight: 700;
}
QPushButton#HeaderCity:hover, QPushButton#HeaderCity:focus {
    color: #073c32;
    background: #eef6f2;
    border: 1px solid #c6a64c;
}
QScrollArea#NavigationScroll, QScrollArea#NavigationScroll > QWidget, QScrollArea#NavigationScroll > QWidget > QWidget {
    background: transparent;
    border: none;
}
/* The button column's scroll bar sits on the dark sidebar: light marks, gold arrows. */
QScrollArea#NavigationScroll QScrollBar:vertical {
    background: rgba(255,255,255,22);
}
QScrollArea#NavigationScroll QScrollBar::handle:vertical {
    background: rgba(255,255,255,110);
}
QScrollArea#NavigationScroll QScrollBar::handle:vertical:hover {
    background: #d8b96b;
}
QScrollArea#NavigationScroll QScrollBar::sub-line:vertical, QScrollArea#NavigationScroll QScrollBar::add-line:vertical {
    background: rgba(255,255,255,34);
}
QScrollArea#NavigationScroll QScrollBar::up-arrow:vertical {
    image: url(":/arrows/up_gold.svg");
}
QScrollArea#NavigationScroll QScrollBar::down-arrow:vertical {
    image: url(":/arrows/down_gold.svg");
}
QGroupBox {
    background: #e9f2ee;
    border: 1px solid #92b8a6;
    border-radius: 12px;
    margin-top: 20px;
    padding: 12px 10px 10px 10px;
    font-weight: 750;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 12px;
    padding: 0px 4px;
    color: #164e43;
}
QListWidget, QListView, QTableWidget, QTableView, QTreeWidget, QTreeView {
    background: #edf5f1;
    alternate-background-color: #dcebe4;
    color: #16382e;
    border: 1px solid #8aaf9d;
    selection-background-color: #216950;
    selection-color: #ffffff;
}
QListView::item, QTreeView::item {
    border-bottom: 1px solid #cadcd1;
}
QListView::item:selected, QTreeView::item:selected {
    background: #216950;
    color: #ffffff;
}
QHeaderView::section {
    background: #c5dcd0;
    color: #153e31;
    border: none;
    border-bottom: 2px solid #779e87;
    padding: 6px 8px;
    font-weight: 750;
}
QPushButton[actionRole="add"], QPushButton#Secondary[actionRole="add"], QPushButton#Danger[actionRole="add"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #278357, stop:1 #175c3c);
    color: #ffffff;
    border: 1px solid #124a30;
    border-bottom: 3px solid #0d3823;
}
QPushButton[actionRole="edit"], QPushButton#Secondary[actionRole="edit"], QPushButton#Danger[actionRole="edit"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #317da8, stop:1 #215573);
    color: #ffffff;
    border: 1px solid #1a4560;
    border-bottom: 3px solid #12334a;
}
QPushButton[actionRole="remove"], QPushButton#Secondary[actionRole="remove"], QPushButton#Danger[actionRole="remove"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #b6444e, stop:1 #852b35);
    color: #ffffff;
    border: 1px solid #6b2129;
    border-bottom: 3px solid #51181e;
}
QPushButton[actionRole="add"]:hover, QPushButton[actionRole="edit"]:hover, QPushButton[actionRole="remove"]:hover, QPushButton#Secondary[actionRole="add"]:hover, QPushButton#Secondary[actionRole="edit"]:hover, QPushButton#Secondary[actionRole="remove"]:hover, QPushButton#Danger[actionRole="add"]:hover, QPushButton#Danger[actionRole="edit"]:hover, QPushButton#Danger[actionRole="remove"]:hover {
    border: 1px solid #c99e34;
    border-bottom: 3px solid #8b6a20;
}
QPushButton[actionRole="add"]:focus, QPushButton[actionRole="edit"]:focus, QPushButton[actionRole="remove"]:focus, QPushButton#Secondary[actionRole="add"]:focus, QPushButton#Secondary[actionRole="edit"]:focus, QPushButton#Secondary[actionRole="remove"]:focus, QPushButton#Danger[actionRole="add"]:focus, QPushButton#Danger[actionRole="edit"]:focus, QPushButton#Danger[actionRole="remove"]:focus {
    border: 2px solid #bb8c25;
}
QPushButton[actionRole="add"]:disabled, QPushButton[actionRole="edit"]:disabled, QPushButton[actionRole="remove"]:disabled, QPushButton#Secondary[actionRole="add"]:disabled, QPushButton#Secondary[actionRole="edit"]:disabled, QPushButton#Secondary[actionRole="remove"]:disabled, QPushButton#Danger[actionRole="add"]:disabled, QPushButton#Danger[actionRole="edit"]:disabled, QPushButton#Danger[actionRole="remove"]:disabled {
    background: #dce4df;
    color: #62746a;
    border: 1px solid #b0c1b7;
}
QPushButton#NavButton[navTone="friday_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #816327, stop:1 #4e3e1e);
}
QPushButton#NavButton[navTone="occasions_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #76589e, stop:1 #453360);
}
QPushButton#NavButton[navTone="broadcast_windows_page"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #28768b, stop:1 #174656);
}
QPushButton#NavButton[navTone="friday_page"]:hover, QPushButton#NavButton[navTone="occasions_page"]:hover, QPushButton#NavButton[navTone="broadcast_windows_page"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #43b39a, stop:.55 #227e6d, stop:1 #d8ad45);
}
QPushButton#NavButton[navTone="playing_now_page"]:checked, QPushButton#NavButton[navTone="playlist_builder_page"]:checked, QPushButton#NavButton[navTone="remembrances_page"]:checked, QPushButton#NavButton[navTone="programs_page"]:checked, QPushButton#NavButton[navTone="mixer_page"]:checked, QPushButton#NavButton[navTone="adhan"]:checked, QPushButton#NavButton[navTone="calculator"]:checked, QPushButton#NavButton[navTone="print"]:checked, QPushButton#NavButton[navTone="cities"]:checked, QPushButton#NavButton[navTone="commands"]:checked, QPushButton#NavButton[navTone="guide"]:checked, QPushButton#NavButton[navTone="contact"]:checked, QPushButton#NavButton[navTone="settings"]:checked, QPushButton#NavButton[navTone="friday_page"]:checked, QPushButton#NavButton[navTone="occasions_page"]:checked, QPushButton#NavButton[navTone="broadcast_windows_page"]:checked {
    background: #257c65;
    color: #fff4cd;
    border: 2px solid #e5c25c;
    font-weight: 850;
})qss");

namespace {

// Pairs eleven replacement colours with the eleven greens of BASE by position: c1 replaces the
// first entry, c2 the second, and so on. Nothing but the position tells the arguments apart, so
// two of them in the wrong order still compile and colour the wrong widgets. The result keeps the
// order of BASE, which is also the order in which theme_stylesheet applies the swaps.
ColourSwaps palette(const char* c1, const char* c2, const char* c3, const char* c4, const char* c5, const char* c6,
                    const char* c7, const char* c8, const char* c9, const char* c10, const char* c11) {
    // Greens that a theme may change, in the sheets' own lower-case spelling, since the search for
    // them is case-sensitive. A colour that is not listed, or that a sheet writes as rgba(), stays
    // the same in each theme: rgba(7,60,50,18) is #073c32 with an alpha value, yet no swap matches
    // it. The array holds only addresses of literals, so it is set before dynamic initialisation
    // begins and is ready when THEME_PALETTES calls palette().
    static const char* const BASE[] = {"#073c32", "#0c4b3e", "#1f6455", "#14584a", "#0e5748", "#176c59",
                                       "#083e34", "#0b493c", "#16806a", "#19806a", "#173d34"};
    // Gathers the parameters so that the loop can reach them by the same index as BASE. One more
    // theme colour means another entry in BASE, another parameter, another element here, a higher
    // loop bound and one more colour in each palette() call.
    const char* const replacements[] = {c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11};
    ColourSwaps swaps;
    // With i = 4 and the blue palette, the pair stored is #0e5748 and #1f5f93. QLatin1String takes
    // each byte as one character, which suits the plain ASCII text of a hex colour.
    for (int i = 0; i < 11; ++i) swaps.emplace_back(QLatin1String(BASE[i]), QLatin1String(replacements[i]));
    return swaps;
}

// Scans the table for an exact, case-sensitive name. "emerald" finds an entry with an empty list,
// and an unknown name such as "Blue" falls through to an empty list too, so both leave the sheets
// green and no error tells them apart. The reference returned stays valid while the program runs,
// because it points either into the constant table or at the static object below.
const ColourSwaps& palette_of(const QString& theme) {
    // Has to be static: the function hands out a reference to it, and an automatic object would be
    // gone by the time the caller's loop reads it. Being const, it stays empty.
    static const ColourSwaps none;
    for (const auto& [name, swaps] : THEME_PALETTES) {
        // The loop binds by const reference, so what goes back is the list inside THEME_PALETTES
        // itself. Binding by value would return a reference to a copy that ends with the loop.
        if (name == theme) return swaps;
    }
    return none;
}

// Key under which theme_guide_colours looks for the theme's main colour. It has to be spelled
// exactly like an entry of BASE in palette(), where it is the fifth; if the two drift apart, the
// lookup finds nothing and each theme gets this green.
const QString GUIDE_PRIMARY_BASE = QStringLiteral("#0e5748");
// Gold that goes with the primary colour in each theme. It is not among the greens in BASE, so the
// swaps also leave this value alone in the sheets, for example in the border of an open combo box.
const QString GUIDE_ACCENT = QStringLiteral("#b88930");

// Turns one character into its value from 0 to 15, or gives -1 when it is no hex digit, which
// hex_channel turns into an error. Only the ASCII ranges count, so digits of other scripts, which
// QChar::isDigit would accept, are refused. Both letter cases work: 'c' and 'C' give 12.
int hex_digit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
    return -1;
}

// Reads the two hex digits at start and start + 1 as one colour channel from 0 to 255. Both
// positions must exist, since at() may not be given an index past the end; _colour_luminance sees
// to that by checking the length first. In #1f6455, start 1 covers '1' and 'f' and gives 1 * 16 +
// 15 = 31, and start 3 gives 6 * 16 + 4 = 100.
int hex_channel(const QString& colour, int start) {
    const int high = hex_digit(colour.at(start));
    const int low = hex_digit(colour.at(start + 1));
    // Tests both digits before they are combined, because a -1 would otherwise vanish in the sum:
    // 'g' followed by '5' would give -16 + 5 = -11 and go on as a channel value. The message
    // carries the whole colour and not just the two characters, so that the setting can be found.
    if (high < 0 || low < 0) throw ValueError(QStringLiteral("invalid colour: %1").arg(colour));
    return high * 16 + low;
}

// Undoes the sRGB encoding of a channel, turning a stored value of 0 to 255 into an amount of
// light from 0.0 to 1.0. Luminance weights hold only for such linear amounts. The difference is
// large in the middle: 128 is about half of 255, yet it stands for only about 0.22 of full light.
double linear_channel(int value) {
    const double c = value / 255.0;
    // Very dark values lie on a straight segment, the rest on a power curve. A value of 10 gives c
    // of about 0.0392 and is divided by 12.92, while 11 gives about 0.0431 and takes the curve. At
    // 255 the curve yields (1.0 + 0.055) / 1.055 = 1, so a full channel stays full.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Picks one colour from a configured list, or the built-in one where the list is too short. An
// empty list thus leaves both colours of a prayer as they are, and a list of one changes only the
// first. The caller has already made sure that colours is an array. An entry that exists but is
// not a string throws and is not replaced by the fallback.
QString colour_item(const Json& colours, std::size_t index, const QString& fallback) {
    if (index >= colours.size()) return fallback;
    const Json& item = colours[index];
    // A number or a null in the list counts as a wrong setting, not as a missing one. The test has
    // to come before get<std::string>(), which throws the JSON library's own exception type for
    // other kinds of value, so that callers would see something other than ValueError.
    if (!item.is_string()) throw ValueError(QStringLiteral("invalid colour: %1").arg(to_text(item)));
    // Only the type has been checked so far. Whether the text reads as a colour is settled by
    // _colour_luminance, which prayer_gradient_stylesheet calls before it writes the text into a
    // rule.
    return qstr(item.get<std::string>());
}

}  // namespace

// Themes by name, each with the swaps that turn the green sheets into it; emerald needs none. The
// swaps run one after another over the whole sheet, so no replacement may equal a green that comes
// later in BASE, or it would be swapped a second time. The ninth and tenth colours are equal
// within each palette, so #16806a and #19806a become one colour there. The table is built by
// function calls at start-up, so static initialisers in other source files must not rely on it.
const std::vector<std::pair<QString, ColourSwaps>> THEME_PALETTES{
    {QStringLiteral("emerald"), {}},
    {QStringLiteral("blue"), palette("#123a63", "#174a78", "#2a6698", "#245d8d", "#1f5f93", "#2e75ad", "#123d62",
                                     "#184f7d", "#2d7db7", "#2d7db7", "#173f65")},
    {QStringLiteral("burgundy"), palette("#542331", "#672c3c", "#854457", "#763649", "#7b3349", "#95455d", "#512131",
                                         "#692c3f", "#a04c65", "#a04c65", "#572737")},
    {QStringLiteral("violet"), palette("#3d315f", "#4b3c73", "#685691", "#58477f", "#5c4987", "#715ca0", "#3c305b",
                                       "#504078", "#8069b3", "#8069b3", "#443665")},
    {QStringLiteral("graphite"), palette("#2f373b", "#39454a", "#56666d", "#4b585e", "#4b5d64", "#61747c", "#303a3f",
                                         "#3f5057", "#718991", "#718991", "#364348")},
};

// Gives the relative luminance of a colour, from 0.0 for #000000 to 1.0 for #ffffff, by which
// prayer_gradient_stylesheet picks a text colour. It accepts just '#' and six hex digits; short
// forms such as #fff, colour names and an empty string throw ValueError. It therefore doubles as
// the check on configured colours, and without the call unreadable text would reach the sheet.
double _colour_luminance(const QString& colour) {
    // The length is tested first, and || stops there when it differs, so at(0) is not called on an
    // empty string. Seven characters also cover the highest index read below, which is 6, the
    // second digit of blue.
    if (colour.size() != 7 || colour.at(0) != QLatin1Char('#')) {
        throw ValueError(QStringLiteral("invalid colour: %1").arg(colour));
    }
    const double red = linear_channel(hex_channel(colour, 1));
    const double green = linear_channel(hex_channel(colour, 3));
    const double blue = linear_channel(hex_channel(colour, 5));
    // The weights follow the eye, which takes most of its brightness from green and least from
    // blue. They add up to 1, so the result stays between 0 and 1. Pure green, #00ff00, comes to
    // 0.7152 and pure blue to 0.0722.
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

// Writes the colour rules of the prayer cards and the hero card, three lines for each prayer in
// the order of DEFAULT_PRAYER_GRADIENTS. The loop runs over the built-in table and not over the
// settings, so a prayer missing from the settings gets its default and an unknown key there has no
// effect. One wrong entry throws, and no partial text is returned. The selectors repeat those of
// the base sheet, so this text has to stand after it.
QString prayer_gradient_stylesheet(const Json& gradients) {
    // Null, a list or another value that is not an object counts as no configuration, and the
    // prayers keep their defaults. The local copy lives through the whole loop, on which the
    // iterators taken from it depend.
    const Json configured = gradients.is_object() ? gradients : Json::object();
    QStringList lines;
    for (const auto& [prayer, defaults] : DEFAULT_PRAYER_GRADIENTS) {
        const std::string key = ustr(prayer);
        // A lookup with find() copes with a missing key, whereas operator[] on a const Json
        // requires the key to exist.
        const auto found = configured.find(key);
        QString first = defaults.first;
        QString second = defaults.second;
        if (found != configured.end()) {
            // An entry that is present has to be a list: a null or a single colour string throws a
            // TypeError naming the prayer and does not fall back to the default. The check must
            // come before colour_item, which takes the value for a list.
            if (!found->is_array()) {
                throw TypeError(QStringLiteral("prayer gradient of %1 is not a list").arg(prayer));
            }
            // Each position has its own fallback, so the list ["#123456"] joins that colour with
            // the built-in second one. Entries from the third onward are not read.
            first = colour_item(*found, 0, defaults.first);
            second = colour_item(*found, 1, defaults.second);
        }
        // The text lies across the gradient, so the mean of the two ends stands for its
        // background. For #e56f28 and #f6d65f the luminances are about 0.28 and 0.69, with a mean
        // near 0.48. Built-in colours go through the same parser here as configured ones, before
        // they enter a rule.
        const double average = (_colour_luminance(first) + _colour_luminance(second)) / 2.0;
        // Light cards get dark brown text and the others white; a mean of exactly 0.43 counts as
        // light. The mean of 0.48 above gives brown, while #596775 with #e18a49 comes to about
        // 0.24 and gives white, the same choices the base sheet makes for its sunrise and fajr
        // cards.
        const QString text = average >= 0.43 ? QStringLiteral("#3d2814") : QStringLiteral("#ffffff");
        // Runs from the top left corner to the bottom right, like the card gradients of the base
        // sheet. Passing both strings to one arg() call fills %1 and %2 in a single pass, so
        // inserted text is not searched for markers again.
        const QString card = QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2)").arg(first, second);
        // Here y2 is 0, so the colours run straight across from left to right, as in the base
        // sheet's nextPrayer rules.
        const QString hero = QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:1 %2)").arg(first, second);
        // The label rule has one attribute more than the base sheet's QFrame#PrayerCard QLabel and
        // so outweighs it. Borders, corner radii and the frame of the active prayer still come
        // from the base sheet, because these rules set nothing but background and text colour. The
        // hero rule sets no text colour, so the hero's labels keep their own.
        lines << QStringLiteral("QFrame#PrayerCard[prayerKey=\"%1\"] { background:%2; }").arg(prayer, card)
              << QStringLiteral("QFrame#PrayerCard[prayerKey=\"%1\"] QLabel { color:%2; }").arg(prayer, text)
              << QStringLiteral("QFrame#HeroCard[nextPrayer=\"%1\"] { background:%2; }").arg(prayer, hero);
    }
    return lines.join(QLatin1Char('\n'));
}

// Assembles the sheet of a theme in a fixed order: join the constant sheets, fill in the arrow
// path, swap the greens, add the prayer card rules. An unknown theme yields the green sheet
// without complaint, whereas errors in prayer_gradients reach the caller as ValueError or
// TypeError. The text is built anew on each call. The changes for right-to-left layouts are not
// included; right_to_left_stylesheet() returns those separately.
QString theme_stylesheet(const QString& theme, const QString& combo_arrow, const Json& prayer_gradients) {
    // WORKFLOW_QSS has to come second, since it restyles selectors of EMERALD_QSS at equal weight,
    // QHeaderView::section among them. The sum is a new string, so the replacements below leave
    // both constants untouched for the next call.
    QString sheet = EMERALD_QSS + WORKFLOW_QSS;
    QString arrow = combo_arrow;
    // In a style sheet string a backslash begins an escape, so a Windows path with backslashes
    // would not come out of url() as the same path. Qt takes forward slashes on Windows as well:
    // C:\art\down.png becomes C:/art/down.png.
    arrow.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Fills both places that hold the marker: the arrow of the combo box and that of a date edit
    // with a calendar popup. The marker has to read the same here and in EMERALD_QSS, or it would
    // stay in the sheet as a file name.
    sheet.replace(QStringLiteral("__COMBO_ARROW__"), arrow);
    // Works on plain text, one pair at a time, so a green changes wherever it occurs, gradients
    // included. With violet, the middle stop of QPushButton turns from #0e5748 into #5c4987, while
    // golds, greys and unlisted greens stay as written.
    for (const auto& [base, replacement] : palette_of(theme)) sheet.replace(base, replacement);
    // Appended after the swaps: the operator's card colours are never recoloured by a theme.
    return sheet + QLatin1Char('\n') + prayer_gradient_stylesheet(prayer_gradients);
}

// Changes for combo boxes in a right-to-left layout: the 36 pixels kept free for the drop-down
// button move from the right to the left, and its dividing line and rounded corners move with
// them. The selectors equal those in EMERALD_QSS, so this text has to be placed after the theme's
// sheet; in front of it, the base paddings would win again.
QString right_to_left_stylesheet() {
    // The old side has to be reset as well as the new one set, because the properties of both
    // rules combine: without border-left: none the button would have a line on both sides, and
    // without the zero radii it would be rounded at all four corners. The line colour #b8d0c5 is
    // not among the swapped greens, so this text needs no theme swaps.
    return QStringLiteral(R"qss(
QComboBox {
    padding-left: 36px;
    padding-right: 10px;
}
QComboBox::drop-down {
    border-left: none;
    border-right: 1px solid #b8d0c5;
    border-top-right-radius: 0px;
    border-bottom-right-radius: 0px;
    border-top-left-radius: 8px;
    border-bottom-left-radius: 8px;
})qss");
}

// Returns the primary and the accent colour, in that order. The primary comes from the same swap
// list as the sheets, so a change to a palette reaches both. Blue gives #1f5f93 with #b88930; the
// accent does not depend on the theme.
std::pair<QString, QString> theme_guide_colours(const QString& theme) {
    for (const auto& [base, replacement] : palette_of(theme)) {
        if (base == GUIDE_PRIMARY_BASE) return {replacement, GUIDE_ACCENT};
    }
    // Reached for emerald and for unknown names, whose swap lists are empty, so that the loop body
    // does not run. The base green fits there, since theme_stylesheet leaves the sheets green for
    // the same names.
    return {GUIDE_PRIMARY_BASE, GUIDE_ACCENT};
}

}  // namespace raravu_rarive
