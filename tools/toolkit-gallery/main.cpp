// Every control of the toolkit in its states (normal, hover, pressed,
// disabled half faded, ticked, edited, scrolled) on one page, over pictures
// drawn here at 1x and 2x and read back as the programs read their skins.
// Usage: toolkit-gallery [--snapshot FILE.png]   (writes the picture and exits)
#include "assets/skins/Skins.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCIndicators.h"
#include "toolkit/CCListBox.h"
#include "toolkit/CCMenus.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCPulseButton.h"
#include "toolkit/CCRadioButton.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCSimpleButtons.h"
#include "toolkit/CCSplashScreen.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCSwitch.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"
#include "tools/demo-window/DemoWindow.h"
#include "tools/toolkit-gallery/GallerySkins.h"

#include <QTimer>

namespace {

using namespace toolkit;

// Font colours, all opaque: dark for body text, grey for captions and orange for highlighted
// links.
constexpr CCColour kDark{32, 32, 32, 255};
constexpr CCColour kCaption{90, 100, 116, 255};
constexpr CCColour kHighlight{255, 128, 0, 255};
// An alpha between enabled (255) and disabled (48): a fade half way.
constexpr uint8_t kHalfFaded = 150;

struct GalleryPage : CCPage {
    // Page id 101, as tall as the gallery background, with skin 200 drawn at 640 x kGalleryHeight.
    GalleryPage() : CCPage(101, {0, 0, 640, kGalleryHeight}, 200) {}

    // Set at the start of Build. Text falls back to dark, so Text may only be called after that
    // point.
    CCFont* dark = nullptr;
    CCFont* caption = nullptr;

    // Creates static text with id 129 in the default font, adds it to the panel given in "into" or
    // else to the page, and returns it.
    CCStaticTextCtrl* Text(CCRect r, const char* text, int align = kTextLeft, CCFont* f = nullptr,
                           CCPageObject* into = nullptr)
    {
        auto* t = new CCStaticTextCtrl(129, r, f ? f : dark);
        t->alignment = align;
        t->SetText(text);
        (into ? into : this)->AddChild(t);
        return t;
    }

    void Build() override
    {
        // The four fonts differ only in colour.
        dark = LookupFont({1, 0, 10, 0, kDark}, "Arial");
        caption = LookupFont({1, 0, 8, 0, kCaption}, "Arial");
        CCFont* highlight = LookupFont({1, 0, 10, 0, kHighlight}, "Arial");
        CCFont* blue = LookupFont({1, 0, 10, 0, {0, 0, 0x66, 255}}, "Arial");

        // Buttons: a round three-frame button in each state.
        const char* states[] = {"normal", "hover", "pressed", "disabled"};
        // Buttons sit at x 34, 104, 174 and 244. Each caption is 70 wide starting 20 to the left,
        // so it is centred under its 30-wide button; for i = 1 that is 84..154 around 119.
        for (int i = 0; i < 4; ++i) {
            auto* b = new CCOnOffButton(141, {34 + i * 70, 66}, 206, 3, kModeClickHover);
            AddChild(b);
            b->Sync();
            // States are set after Sync, directly on the fields or through SetEnabled.
            if (i == 1)
                b->hover = 1;
            if (i == 2)
                b->pressed = 1;
            if (i == 3)
                b->SetEnabled(false, kHalfFaded);
            Text({14 + i * 70, 98, 84 + i * 70, 112}, states[i], kTextCentre, caption);
        }
        auto* apply = new CCOnOffButton(122, {20, 124}, 507, 3, kModeClickHover);
        AddChild(apply);
        auto* refresh = new CCOnOffButton(126, {178, 126}, 509, 3, kModeClickHover);
        AddChild(refresh);
        // Both tick boxes use the two-frame skin 5000 in toggle mode. The last argument, 1 or 0,
        // matches the "ticked" and "off" captions placed 12 pixels to the right.
        auto* on = new CCOnOffButton(146, {208, 131}, 5000, 2, kModeToggle, 1);
        auto* off = new CCOnOffButton(146, {256, 131}, 5000, 2, kModeToggle, 0);
        AddChild(on);
        AddChild(off);
        Text({220, 127, 254, 145}, "ticked", kTextLeft, caption);
        Text({268, 127, 306, 145}, "off", kTextLeft, caption);

        // Text: alignments, shortening, several lines.
        Text({330, 60, 620, 76}, "Left: Device not connected");
        Text({330, 76, 620, 92}, "Right-aligned text", kTextRight);
        Text({330, 92, 620, 108}, "Centred text", kTextCentre);
        // A white panel with the same rectangle as the URL text, added before it, gives that text
        // a white ground.
        auto* frame = new CCPanel(129, {330, 108, 520, 124});
        const CCColour white{255, 255, 255, 255};
        frame->SetFill(&white);
        AddChild(frame);
        // The URL is far longer than the 190-pixel rectangle, so the caption to the right marks it
        // as shortened.
        Text({330, 108, 520, 124}, "http://updates.example.com/pedal/firmware/latest-release.sfu",
             kTextCentreShortened);
        Text({524, 108, 626, 124}, "< shortened", kTextLeft, caption);
        // Two 16-pixel lines fill the 32-pixel height; the lines are set after the control is
        // added.
        auto* lines = new CCMultiLineTextCtrl(14, {330, 124, 620, 156});
        lines->font = blue;
        AddChild(lines);
        lines->SetLines({"Firmware update ready (Version: 1.2.03)", "Please connect the device you wish to update."});

        // Fields, links, a picture and a progress bar.
        auto* email = new CCTextCtrl(124, {20, 190, 220, 208}, 303);
        // Matches the 7 right-end columns of skin 303, which is wider than any of the three
        // fields.
        email->SetRightCap(7);
        email->font = dark;
        AddChild(email);
        email->SetText("me@example.com");
        auto* password = new CCTextCtrl(125, {20, 212, 220, 230}, 303);
        password->SetRightCap(7);
        password->font = dark;
        password->SetPassword(true);
        AddChild(password);
        password->SetText("secret");
        auto* centred = new CCTextCtrl(127, {20, 234, 150, 252}, 303);
        centred->SetRightCap(7);
        centred->font = dark;
        centred->alignment = kTextCentreShortened;
        AddChild(centred);
        centred->SetText("a centred field that is too long");
        auto* manual = new CCTextButton(113, {230, 190, 300, 206}, dark, highlight);
        AddChild(manual);
        manual->SetText("Manual");
        auto* forum = new CCTextButton(114, {230, 206, 300, 222}, dark, highlight);
        AddChild(forum);
        forum->SetText("Forum");
        // With hover set, Forum shows the hovered state and Manual the normal one.
        forum->hover = 1;
        // A 40 x 40 viewer, the same size as the badge picture.
        auto* picture = new CCImageViewer(129, {240, 228, 280, 268});
        AddChild(picture);
        const QByteArray png = GalleryBadgePng();
        picture->SetImage(reinterpret_cast<const uint8_t*>(png.constData()), static_cast<size_t>(png.size()));
        // Range 0 to 100, shown at 60 using frame skin 203 and bar skin 202.
        auto* progress = new CCSimpleProgress(0, {20, 258}, 203, 202, 0, 100);
        AddChild(progress);
        progress->SetValueIfChanged(60, false);

        // The updates table: ticked, plain, notice, half-faded disabled rows.
        auto* table = new CCScrollingTable({330, 190, 605, 280});
        // 96 + 179 = 275, the table's full width.
        table->SetColumnWidths({96, 179});
        table->SetRowFont({1, 0, 10, 0, kDark});
        table->SetTickBoxes(12, 5000, 2, {2, 3}, kModeToggle);
        AddChild(table);
        table->AddRow({"Firmware", "Version 1.2.03 for the pedal"});
        table->AddRow({"Configuration", "Factory presets"});
        // The notice becomes row 2. With the four rows added below there are eight rows in all.
        table->AddRow({"A notice has one cell and no tick box"}, 0, false, false);
        table->AddRow({"Firmware", "Already applied (disabled)"});
        for (int i = 0; i < 4; ++i)
            table->AddRow({"Configuration", "More presets " + std::to_string(i + 1)});
        // Row 0 is the first Firmware row; row 3 is the "Already applied" row.
        table->Row(0)->TickBox()->SetValueIfChanged(1, false);
        table->Row(3)->SetEnabled(false, kHalfFaded);
        // Scrolls by 8 pixels so the table shows its scrolled state.
        table->ScrollBy(0, -8);

        // Panels: a filled one and, over the page, a modal one.
        const CCColour pale{214, 226, 244, 255};
        // The panel is 180 x 102. The rectangles of its children are given small enough to fit
        // that size.
        auto* panel = new CCPanel(129, {20, 318, 200, 420});
        panel->SetFill(&pale);
        AddChild(panel);
        Text({8, 6, 172, 22}, "A panel with a fill", kTextLeft, nullptr, panel);
        Text({8, 24, 172, 40}, "holds its own controls:", kTextLeft, caption, panel);
        // Uses the two-frame cancel skin 166 as a plain click button inside the panel.
        auto* inner = new CCOnOffButton(145, {8, 48}, 166, 2, kModeClick);
        panel->AddChild(inner);
        auto* innerLink = new CCTextButton(115, {40, 52, 170, 68}, dark, highlight);
        panel->AddChild(innerLink);
        innerLink->SetText("and a link");
        // LoginPanel is shown at 370, 312 and is 250 x 112 like skin 302, so it spans 370..620 by
        // 312..424, to the right of this caption and inside the Panels pane.
        Text({212, 340, 360, 356}, "Modal panel, close mode 1", kTextLeft, caption);

        // Runs last, after the fonts it uses have been set.
        BuildFamily();
    }

    // The controls neither program uses, over the toolkit's own pictures.
    void BuildFamily()
    {
        namespace ids = skins::toolkit_ids;
        // White text for the list box's selected row.
        CCFont* white = LookupFont({1, 0, 10, 0, {255, 255, 255, 255}}, "Arial");

        // More buttons.
        auto* simpleOff = new CSimpleButton(301, {24, 466}, ids::kSimpleButton, kModeToggle, 0);
        auto* simpleOn = new CSimpleButton(302, {54, 466}, ids::kSimpleButton, kModeToggle, 1);
        auto* flashLit = new CCFlashingOnOffButton(303, {96, 466}, ids::kFlashingButton, kModeToggle, 1);
        auto* flashDark = new CCFlashingOnOffButton(304, {150, 466}, ids::kFlashingButton, kModeToggle, 0);
        auto* pulseOff = new CCPulseButton(305, {214, 462}, ids::kPulseButton, kModeToggle, 0);
        auto* pulseHalf = new CCPulseButton(306, {252, 462}, ids::kPulseButton, kModeToggle, 0, true);
        // Each control is added and then synced. The glow is set afterwards to fix one moment of
        // the pulse.
        for (CControl* c :
             std::initializer_list<CControl*>{simpleOff, simpleOn, flashLit, flashDark, pulseOff, pulseHalf}) {
            AddChild(c);
            c->Sync();
        }
        pulseHalf->glow = 150; // a moment of its pulse
        Text({14, 496, 84, 510}, "simple", kTextCentre, caption);
        Text({92, 496, 202, 510}, "flashing: lit, off", kTextCentre, caption);
        Text({206, 496, 292, 510}, "pulse: off, glowing", kTextCentre, caption);
        auto* menu = new CCButtonMenu(307, {24, 522}, ids::kButtonMenu, 3, {"Factory", "Stage", "Studio"});
        AddChild(menu);
        menu->Sync();
        Text({24, 550, 120, 564}, "button menu", kTextCentre, caption);
        // Three choices spaced by the {50, 0} step, with value 1 choosing B. Each letter below
        // starts 18 pixels right of its button at 140 + i * 50.
        auto* radio = new CCSimpleRadioButton(308, {140, 527}, ids::kRadioChoice, 3, {50, 0}, 1);
        AddChild(radio);
        radio->Sync();
        const char* choices[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            Text({158 + i * 50, 524, 186 + i * 50, 544}, choices[i]);
        Text({136, 550, 296, 564}, "radio group, B chosen", kTextCentre, caption);

        // Choosing.
        auto* selector = new CCMenuSelector(310, {334, 466, 464, 486}, ids::kMenuSelector);
        selector->font = dark;
        AddChild(selector);
        selector->SetEntries({"Low", "Mid", "High"});
        // Value 1 picks "Mid".
        selector->SetValueIfChanged(1, false);
        auto* selectorEx = new CCMenuSelectorEx(311, {476, 466, 606, 486}, ids::kMenuSelector);
        selectorEx->font = dark;
        AddChild(selectorEx);
        selectorEx->SetEntries({{"Metronome", {{"4/4", {}}, {"3/4", {}}, {"6/8", {}}}}, {"Off", {}}});
        selectorEx->SetValueIfChanged(1, false);
        Text({334, 488, 606, 502}, "menu selector; with sub-menus", kTextLeft, caption);
        // A three-position horizontal switch at position 1.
        auto* slide = new CCSwitch(312, {334, 516}, ids::kSwitch, 3, CCSwitch::kHorizontal, 1);
        AddChild(slide);
        slide->Sync();
        Text({334, 542, 406, 556}, "switch", kTextCentre, caption);
        auto* list = new CCListBox(313, {440, 506, 616, 586});
        const CCColour paper{255, 255, 255, 255};
        list->fill = paper;
        list->font = dark;
        list->selectedFont = white;
        // The list is 80 pixels high, so 16-pixel rows show 5 of the 6 entries. Value 2 selects
        // "Presets".
        list->rowHeight = 16;
        AddChild(list);
        list->SetEntries({"Quick start", "Tuning", "Presets", "Firmware", "Support", "About"});
        list->SetValueIfChanged(2, false);
        Text({334, 566, 436, 580}, "list box >", kTextRight, caption);

        // Indicators and a splash screen.
        for (int i = 0; i < 3; ++i) {
            // Ids 320 to 322 at x 24, 46 and 68, each showing frame i of the three-frame
            // indicator.
            auto* lamp = new CCIndicator(320 + i, {24 + i * 22, 626}, ids::kIndicator, 3, i);
            AddChild(lamp);
            lamp->Sync();
        }
        Text({14, 646, 100, 660}, "indicator", kTextCentre, caption);
        auto* bar = new CCBargraph(323, {110, 628}, ids::kBarEmpty, ids::kBarFull, CCBargraph::kHorizontal, 0, 100);
        AddChild(bar);
        bar->SetValueIfChanged(70, false);
        Text({110, 646, 260, 660}, "bar graph at 70 %", kTextCentre, caption);
        // Ten LEDs 14 pixels apart with 6 lit; the vertical array below has 6 LEDs with 4 lit.
        auto* row = new CCLedArray(324, {24, 680}, ids::kLed, 10, 14, CCLedArray::kHorizontal, 6);
        AddChild(row);
        row->Sync();
        auto* column = new CCLedArray(325, {290, 624}, ids::kLed, 6, 14, CCLedArray::kVertical, 4);
        AddChild(column);
        column->Sync();
        Text({14, 696, 170, 710}, "LED array, 6 of 10 lit", kTextCentre, caption);
        Text({250, 710, 340, 724}, "4 of 6", kTextCentre, caption);
        auto* splash = new CCSplashScreen(ids::kSplash);
        AddChild(splash);
        // Moved after it is added; the splash gets no rectangle in its constructor.
        splash->MoveTo(360, 610);
    }
};

// The login-like panel shown modally over the page.
CCModalPanel* LoginPanel()
{
    // At 370, 312 with skin 302 and close mode 1, as the page's caption states.
    auto* panel = new CCModalPanel({370, 312}, 302, 1);
    CCFont* dark = LookupFont({1, 0, 10, 0, kDark}, "Arial");
    // The fields span 80..238 inside the panel's 250 width, on the rows where skin 302 draws
    // "email" and "password".
    auto* email = new CCTextCtrl(124, {80, 32, 238, 50}, 303);
    auto* password = new CCTextCtrl(125, {80, 56, 238, 74}, 303);
    for (CCTextCtrl* f : {email, password}) {
        f->SetRightCap(7);
        f->SetMaxLength(60);
        f->font = dark;
        panel->AddChild(f);
    }
    email->SetText("your email address");
    password->SetPassword(true);
    password->SetText("hunter2");
    auto* ok = new CCOnOffButton(144, {12, 82}, 165, 2, kModeClick);
    auto* cancel = new CCOnOffButton(145, {82, 82}, 166, 2, kModeClick);
    auto* remember = new CCOnOffButton(146, {160, 88}, 5000, 2, kModeToggle);
    // All three get the same hit margins and are synced after being added.
    for (CCOnOffButton* b : {ok, cancel, remember}) {
        panel->AddChild(b);
        b->SetHitMargins(0, 0, 0, 16);
        b->Sync();
    }
    // Cancel shows its pressed frame, and remember is ticked with value 1.
    cancel->pressed = 1;
    remember->SetValueIfChanged(1, false);
    return panel;
}

} // namespace

int main(int argc, char** argv)
{
    demo_window::DemoSetup setup;
    setup.program = "toolkit-gallery";
    setup.title = "Toolkit gallery";
    // The window takes the page's full height rather than its default.
    setup.height = kGalleryHeight;
    setup.writeSkins = [](const std::string& folder) {
        const QString path = QString::fromStdString(folder);
        // && skips copying the toolkit's skins if drawing the gallery's own skins failed.
        return MakeGallerySkins(path) && CopyToolkitSkins(path);
    };
    setup.build = [](CCPageManager& manager, std::function<void()> ready) {
        manager.AddChild(new GalleryPage);
        // The modal panel is shown after the page is added, so it lies over the page.
        manager.ShowModal(LoginPanel());
        // Unlike the demo, readiness is signalled after a fixed 250 ms rather than after any
        // event.
        QTimer::singleShot(250, std::move(ready));
    };
    return demo_window::Run(argc, argv, setup);
}
