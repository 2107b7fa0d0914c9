// A second baseline of marlop's start: a bare Qt program showing the wizard's first page with plain Qt
// widgets (the same window size, headings, welcome text with its bold words, check box and buttons, no
// pictures), up to its first complete paint; run by marlop_bench. It pays what any program drawing this
// text pays (the font configuration's start, shaping, glyph rendering), so the wizard's figure against it
// is what the wizard adds on top of showing the same page.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "bench/FirstPaintExit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Kesmo Marlop");
    window.resize(566, 404);

    auto* header = new QFrame(&window);
    header->setGeometry(0, 0, 566, 42);
    auto* title = new QLabel("Kesmo Marlop Upgrade Wizard", header);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->move(56, 6);
    (new QLabel("Welcome", header))->move(68, 24);

    auto* page = new QFrame(&window);
    page->setFrameShape(QFrame::Panel);
    page->setGeometry(8, 56, 550, 298);
    auto* text = new QLabel(
        "Welcome to <b>Kesmo Software's Marlop Wizard.</b> This tool will check for available upgrades for "
        "the Kesmo products you have installed.<br><br>To start the Wizard, click the <b>Next</b> button. A "
        "list of all Kesmo Software products that can be checked for upgrades will be displayed. Select the "
        "ones you wish to check for upgrades, then click <b>Next</b> again. The Wizard will connect to the "
        "Kesmo Software website and find out which products, if any, can be upgraded. A list of results will "
        "then be shown, along with possible actions.<br><br>Please note that you must have an active "
        "internet connection before starting the product scan.<br><br>To display help on what a particular "
        "control does, select the control so it has the focus and press the <b>F1</b> key. or click the "
        "Whats This Help button in the caption of the window.",
        page);
    text->setWordWrap(true);
    text->setGeometry(120, 4, 420, 200);
    auto* again = new QCheckBox("Don't show me this stage again", page);
    again->move(356, 270);

    int x = 135;
    for (const char* caption : {"About...", "Cancel", "<< Back", "Next>>", "Finish"}) {
        auto* button = new QPushButton(caption, &window);
        button->setGeometry(x, 372, 76, 24);
        x += 85;
    }

    window.show();
    firstpaint::ExitAfterFirstPaint();
    app.exec();
    return 1;  // the window closed before it painted
}
