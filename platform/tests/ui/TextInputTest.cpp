// Text fields and text views driven through their keyboard entry points: delegate vetoes,
// editing events, UTF-16 ranges, side views; attributed strings underneath.
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A delegate with switchable answers that records what it is asked.
struct FieldDelegate : TextFieldDelegate {
    // The answers are read at the moment of each call, so a test can flip one between two steps on
    // the same field. All start out permissive.
    bool mayBegin = true, mayEnd = true, mayReturn = true;
    size_t maxUnits = 1000;  // refuses changes that would make the text longer (in UTF-16 units)
    // Entries stand in call order, and the tests index into them. When typing starts editing,
    // entry 0 is "should-begin", entry 1 "did-begin", and the changes follow from entry 2.
    std::vector<std::string> log;

    bool textFieldShouldBeginEditing(TextField&) override {
        log.push_back("should-begin");
        return mayBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("did-begin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log.push_back("should-end");
        return mayEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("did-end"); }
    // The question comes before the edit: f.text() still holds the old text, r is the range to be
    // replaced in it and s is the replacement. A deletion arrives with an empty s, an insertion
    // with a length of 0.
    bool textFieldShouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
        log.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s +
                      "'");
        // The length the text would have after the change. With 11 units present and a limit of
        // 11, one more key gives 11 - 0 + 1 = 12 and is refused, while a deletion gives 11 - 1 + 0
        // = 10 and passes. The arithmetic is unsigned, so r has to lie inside the text or the
        // subtraction would wrap.
        return utf16Length(f.text()) - r.length + utf16Length(s) <= maxUnits;
    }
    bool textFieldShouldReturn(TextField&) override {
        log.push_back("should-return");
        return mayReturn;
    }
};

// Records editing events by name.
struct EventLog {
    std::vector<std::string> events;
    // Not the return key's event: listening to it changes what the return key does.
    void attach(Control& c) {
        const std::pair<uint32_t, const char*> names[] = {
            {ControlEventEditingDidBegin, "began"},
            {ControlEventEditingChanged, "changed"},
            {ControlEventEditingDidEnd, "ended"},
        };
        // Each action keeps the address of this log and its own copy of the name, so the log must
        // stay in place and alive for as long as the control can send events.
        for (auto [ev, name] : names)
            c.addAction([this, n = std::string(name)](Control&) { events.push_back(n); }, ev);
    }
};

// Typing 15 digits asks the delegate once for each key: the first 11 pass, the twelfth would
// exceed the limit, and typeText reports false while the accepted part stays in the field.
TEST(TextFieldTest, ShouldChangeRefusesTypedTextKeyByKey) {
    auto field = TextField::create(Rect{0, 0, 200, 30});
    FieldDelegate d;
    d.maxUnits = 11;  // a phone number
    field->setDelegate(&d);
    EventLog ev;
    ev.attach(*field);

    EXPECT_FALSE(field->typeText("138001380001234"));
    EXPECT_EQ(field->text(), "13800138000");
    EXPECT_EQ(std::count(ev.events.begin(), ev.events.end(), "changed"), 11);
    EXPECT_EQ(d.log[0], "should-begin");
    EXPECT_EQ(d.log[2], "change 0+0 '1'");
    // Entries 2 to 12 are the 11 accepted keys at locations 0 to 10, so entry 12 is the last digit
    // that fitted.
    EXPECT_EQ(d.log[12], "change 10+0 '0'");

    EXPECT_TRUE(field->deleteBackward());
    // Deleting backward is a change too: it covers the last character, at location 10, and
    // replaces it with nothing.
    EXPECT_EQ(d.log.back(), "change 10+1 ''");
    EXPECT_EQ(field->text(), "1380013800");
    // The whole string is asked about once: 10 + 2 = 12 units is over 11, so not even the "1" goes
    // in, unlike typing it key by key.
    EXPECT_FALSE(field->insertText("12"));  // a paste that would overflow is refused whole
    EXPECT_EQ(field->text(), "1380013800");

    field->setText("programmatic");  // no delegate, no event
    // The refused paste is still the last entry, so setText asked nothing. The 12 "changed" events
    // are the 11 typed keys and the one deletion; refused changes send none.
    EXPECT_EQ(d.log.back(), "change 10+0 '12'");
    EXPECT_EQ(std::count(ev.events.begin(), ev.events.end(), "changed"), 12);
}

// Beginning and ending each take two steps, a question and then a report. A veto stops after the
// question, so it leaves a "should" entry with no "did" entry and no control event.
TEST(TextFieldTest, BeginAndEndEditingAskTheDelegate) {
    auto root = View::create(Rect{0, 0, 320, 480});
    auto field = TextField::create(Rect{0, 0, 200, 30});
    root->addSubview(field);
    FieldDelegate d;
    field->setDelegate(&d);
    EventLog ev;
    ev.attach(*field);

    d.mayBegin = false;
    // Typing tries to begin editing first. The veto therefore stops the key before any change
    // question is asked.
    EXPECT_FALSE(field->typeText("x"));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), "");

    d.mayBegin = true;
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    d.mayEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    // Called on the parent, endEditing finds the editing field below it and, when not forced,
    // respects the same veto as resigning directly.
    EXPECT_FALSE(root->endEditing(false));
    EXPECT_TRUE(field->isEditing());
    d.mayEnd = true;
    EXPECT_TRUE(root->endEditing(false));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(ev.events, std::vector<std::string>({"began", "ended"}));
    // The first "should-begin" is the vetoed typing and the second the accepted begin. The three
    // "should-end" entries are the vetoed resign, the vetoed endEditing and the accepted one,
    // which alone is followed by "did-end".
    EXPECT_EQ(d.log, std::vector<std::string>({"should-begin", "should-begin", "did-begin", "should-end",
                                               "should-end", "should-end", "did-end"}));
}

// A forced end ignores the delegate's answer but must still send the end event and the "did-end"
// call, or listeners would believe editing goes on. Only the last entry is checked, so the test
// leaves open whether the delegate is asked first.
TEST(TextFieldTest, ForcedEndEditingOverridesTheVetoAndStillReportsTheEnd) {
    auto root = View::create(Rect{0, 0, 320, 480});
    auto field = TextField::create(Rect{0, 0, 200, 30});
    root->addSubview(field);
    FieldDelegate d;
    field->setDelegate(&d);
    EventLog ev;
    ev.attach(*field);
    ASSERT_TRUE(field->becomeFirstResponder());
    d.mayEnd = false;
    EXPECT_TRUE(root->endEditing(true));
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(ev.events, std::vector<std::string>({"began", "ended"}));
    EXPECT_EQ(d.log.back(), "did-end");
}

TEST(TextFieldTest, ReturnKey) {
    auto field = TextField::create(Rect{0, 0, 200, 30});
    FieldDelegate d;
    field->setDelegate(&d);
    EventLog ev;
    ev.attach(*field);
    EXPECT_FALSE(field->pressReturn());  // not editing: the key is not there
    // Typing starts editing, which the presses below depend on.
    field->typeText("a");

    d.mayReturn = false;
    EXPECT_FALSE(field->pressReturn());
    d.mayReturn = true;
    EXPECT_TRUE(field->pressReturn());  // nobody listens to the return event: editing goes on
    EXPECT_TRUE(field->isEditing());

    // A listener of the return event makes the return key end editing.
    int returns = 0;
    // Added only now, because the presses above must run with nobody listening to this event.
    field->addAction([&](Control&) { ++returns; }, ControlEventEditingDidEndOnExit);
    d.mayReturn = false;
    EXPECT_FALSE(field->pressReturn());
    // The delegate is asked before the event is sent, so a refusal keeps the listener from
    // running.
    EXPECT_EQ(returns, 0);
    d.mayReturn = true;
    EXPECT_TRUE(field->pressReturn());
    EXPECT_EQ(returns, 1);
    // With a listener present, the accepted press sends the event once and then editing ends,
    // which is why "ended" is the last event.
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(ev.events.back(), "ended");
}

// Positions are neither bytes nor characters. In "a😀中" the letter takes 1 unit, the emoji 2 and
// the Chinese character 1, so they begin at 0, 1 and 3; UTF-8 byte offsets would be 0, 1 and 5.
TEST(TextFieldTest, RangesCountUtf16Units) {
    auto field = TextField::create();
    FieldDelegate d;
    field->setDelegate(&d);
    field->typeText("a😀中");
    EXPECT_EQ(d.log[2], "change 0+0 'a'");
    EXPECT_EQ(d.log[3], "change 1+0 '😀'");
    EXPECT_EQ(d.log[4], "change 3+0 '中'");
    field->deleteBackward();
    field->deleteBackward();
    EXPECT_EQ(d.log.back(), "change 1+2 ''");  // the emoji goes whole
    EXPECT_EQ(field->text(), "a");
    field->setSecureTextEntry(true);
    field->setText("p😀ss");
    // One bullet stands for one character, not one unit: the text has 5 units but 4 characters, so
    // the emoji shows as a single bullet.
    EXPECT_EQ(field->displayedText(), "••••");
}

// The inner scope destroys the delegate while the field lives on. It refused editing, so the
// accepted typing afterwards also shows that its answer no longer counts.
TEST(TextFieldTest, DestroyedDelegateIsForgotten) {
    auto field = TextField::create();
    {
        FieldDelegate d;
        d.mayBegin = false;
        field->setDelegate(&d);
    }
    EXPECT_EQ(field->delegate(), nullptr);
    EXPECT_TRUE(field->typeText("ok"));
}

// A field that gives its left view a fixed slot, as the house text fields do.
class SlotField : public TextField {
public:
    using TextField::TextField;
    // The slot is 8 wide and as high as the bounds, whatever size the view itself has; the test
    // puts a 30 by 30 view in it.
    Rect leftViewRectForBounds(const Rect& b) const override { return {{0, 0}, {8, b.height()}}; }
};

TEST(TextFieldTest, SideViewsFollowTheirModesAndRects) {
    auto field = std::make_shared<SlotField>(Rect{0, 0, 200, 40});
    auto left = View::create(Rect{0, 0, 30, 30});
    auto right = View::create(Rect{0, 0, 20, 20});
    field->setLeftView(left);
    field->setRightView(right);
    field->setLeftViewMode(TextFieldViewMode::Always);
    field->setRightViewMode(TextFieldViewMode::WhileEditing);
    field->layoutIfNeeded();
    EXPECT_EQ(left->frame(), (Rect{0, 0, 8, 40}));  // the override's slot
    EXPECT_FALSE(left->isHidden());
    EXPECT_TRUE(right->isHidden());
    // The text starts after the slot and gets 200 - 8 = 192. The hidden right view takes no room.
    EXPECT_EQ(field->textRectForBounds(field->bounds()), (Rect{8, 0, 192, 40}));

    field->becomeFirstResponder();
    field->layoutIfNeeded();
    EXPECT_FALSE(right->isHidden());
    // The default slot keeps the view's size, at the right edge and centred in height: x = 200 -
    // 20 = 180, y = (40 - 20) / 2 = 10. The text is left with 200 - 8 - 20 = 172.
    EXPECT_EQ(right->frame(), (Rect{180, 10, 20, 20}));
    EXPECT_EQ(field->textRectForBounds(field->bounds()), (Rect{8, 0, 172, 40}));
    field->resignFirstResponder();
    // No layout pass is requested in between, so the right view has to count as hidden as soon as
    // editing ends.
    EXPECT_TRUE(right->isHidden());
}

TEST(TextFieldTest, PlaceholderIsStyledAndShownWhileEmpty) {
    auto field = TextField::create();
    field->setFont(Font::systemFont(15));
    field->setPlaceholder("请输入手机号");
    // A plain placeholder becomes an attributed one that takes the field's font and the default
    // colour.
    auto attrs = field->attributedPlaceholder().attributesAt(0);
    EXPECT_EQ(attrs.font, Font::systemFont(15));
    EXPECT_EQ(attrs.foregroundColor, TextField::defaultPlaceholderColor());
    EXPECT_TRUE(field->isShowingPlaceholder());
    field->setAttributedPlaceholder(
        AttributedString("请输入密码", {.foregroundColor = Color::fromHex("c9c9c9")}));
    // The plain getter reads the string back out of the attributed placeholder, so the two cannot
    // disagree.
    EXPECT_EQ(field->placeholder(), "请输入密码");
    field->setText("x");
    EXPECT_FALSE(field->isShowingPlaceholder());
}

struct ViewDelegate : TextViewDelegate {
    size_t limit = 1000;
    bool sendOnReturn = false;
    std::vector<std::string> sent;
    int changes = 0;
    // Refusing the newline keeps it out of the text, so what is sent is the text as it stood
    // before the return key. The switch is tested before the limit, so sending works in a full
    // view as well.
    bool textViewShouldChangeText(TextView& v, TextRange r, const std::string& s) override {
        if (sendOnReturn && s == "\n") {
            sent.push_back(v.text());
            return false;
        }
        return utf16Length(v.text()) - r.length + utf16Length(s) <= limit;
    }
    void textViewDidChange(TextView&) override { ++changes; }
};

// The steps build on one another: every later text, length and change count depends on the edits
// before it.
TEST(TextViewTest, TypingReplacesTheSelectionThroughTheDelegate) {
    auto view = TextView::create(Rect{0, 0, 200, 100});
    auto placeholder = Label::create();
    placeholder->setText("说点什么");
    view->setPlaceholderLabel(placeholder);
    EXPECT_FALSE(placeholder->isHidden());
    ViewDelegate d;
    view->setDelegate(&d);

    EXPECT_TRUE(view->typeText("hello world"));
    EXPECT_TRUE(placeholder->isHidden());
    // Units 6 to 10 are "world". The next key replaces them with one unit, which leaves the caret
    // at 6 + 1 = 7.
    view->setSelectedRange({6, 5});
    view->typeText("你");
    EXPECT_EQ(view->text(), "hello 你");
    EXPECT_EQ(view->selectedRange(), (TextRange{7, 0}));
    // In a text view the return key is an ordinary change that inserts a newline, and so passes
    // through the same delegate question.
    view->pressReturn();
    EXPECT_EQ(view->text(), "hello 你\n");

    d.sendOnReturn = true;  // a chat box: return sends instead of breaking the line
    view->pressReturn();
    EXPECT_EQ(d.sent, std::vector<std::string>({"hello 你\n"}));
    EXPECT_EQ(view->text(), "hello 你\n");

    // The text has 8 units here: "a" makes 9 and passes, "b" would make 10 and is refused.
    d.limit = 9;
    EXPECT_FALSE(view->typeText("abc"));
    EXPECT_EQ(view->text(), "hello 你\na");
    // The loop ends because deleting in an empty text returns false. The limit does not get in the
    // way, since each deletion shortens the text.
    while (view->deleteBackward()) {
    }
    EXPECT_EQ(view->text(), "");
    EXPECT_FALSE(placeholder->isHidden());
    // The return that was sent and the refused "b" changed nothing and are not counted.
    EXPECT_EQ(d.changes, 14 + 9);  // 11 + 1 + 1 + 1 accepted keys, then 9 deletions
}

TEST(TextViewTest, NotEditableTakesNoKeys) {
    auto view = TextView::create();
    view->setEditable(false);
    EXPECT_FALSE(view->typeText("x"));
    EXPECT_FALSE(view->isFirstResponder());
}

TEST(AttributedStringTest, EditsKeepRunsAndAttachments) {
    TextAttributes red{.foregroundColor = Color::red()};
    TextAttributes big{.font = Font::boldSystemFont(17)};
    AttributedString s("房间名 ", red);
    auto icon = std::make_shared<TextAttachment>(Image::filled(Color::blue(), {27, 17}), Rect{0, 0, 27, 17});
    s.append(AttributedString::withAttachment(icon));
    // Four characters plus one unit for the attachment, which sits in the string as the character
    // U+FFFC.
    EXPECT_EQ(s.length(), 5u);
    ASSERT_EQ(s.attachments().size(), 1u);
    EXPECT_EQ(s.attachments()[0].first, (TextRange{4, 1}));

    // The font is added to the colour already there, not put in its place. This splits the text
    // into "房间" and "名 ", with the attachment as the third run.
    s.addAttributes(big, {0, 2});
    auto runs = s.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "房间");
    EXPECT_EQ(runs[0].attributes.font, Font::boldSystemFont(17));
    EXPECT_EQ(runs[0].attributes.foregroundColor, Color::red());
    EXPECT_EQ(runs[1].text, "名 ");
    EXPECT_FALSE(runs[1].attributes.font.has_value());

    s.replaceCharacters({1, 1}, "x");  // takes the replaced character's attributes
    EXPECT_EQ(s.string(), "房x名 \uFFFC");
    EXPECT_EQ(s.attributesAt(1).font, Font::boldSystemFont(17));
    // Removes all the text, so the attachment moves from position 4 to 0 and must keep its
    // attributes on the way.
    s.deleteCharacters({0, 4});
    EXPECT_EQ(s.length(), 1u);
    EXPECT_EQ(s.attributesAt(0).attachment, icon);
    // A range that reaches past the end is cut to what exists.
    EXPECT_EQ(s.substring({0, 9}).length(), 1u);
}

TEST(AttributedStringTest, MeasuresLikeTheFontAndGrowsWithLargerRuns) {
    Font f = Font::systemFont(10);
    std::string text = "one two three four five six";
    AttributedString plain(text, {.font = f});
    EXPECT_EQ(plain.boundingSize({60, 0}), f.boundingSize(text, {60, 0}));

    AttributedString spaced(text, {.font = f, .paragraphStyle = ParagraphStyle{.lineSpacing = 3}});
    Size s = spaced.boundingSize({60, 0});
    size_t lines = f.layout(text, 60).lines.size();
    ASSERT_GT(lines, 1u);
    // The spacing falls only between lines, so n lines have n - 1 gaps. The assertion above makes
    // sure there is at least one.
    EXPECT_DOUBLE_EQ(s.height, f.boundingSize(text, {60, 0}).height + 3.0 * static_cast<double>(lines - 1));

    AttributedString mixed = plain;
    mixed.addAttributes({.font = Font::systemFont(20)}, {0, 3});
    auto icon = std::make_shared<TextAttachment>(nullptr, Rect{0, -2, 15, 30});
    mixed.append(AttributedString::withAttachment(icon));
    // A width of 0 sets no limit, so everything stays on one line and the widths simply add up.
    Size m = mixed.boundingSize({0, 0});
    EXPECT_NEAR(m.width, f.widthOf(text) + f.widthOf("one") + 15,
                1e-9);               // "one" twice as wide, plus the image
    EXPECT_DOUBLE_EQ(m.height, 30);  // the attachment is the tallest
}

TEST(TextRangeTest, Utf16Positions) {
    const std::string s = "a😀中b";
    EXPECT_EQ(utf16Length(s), 5u);
    EXPECT_EQ(substringUtf16(s, {1, 2}), "😀");
    // The emoji covers units 1 and 2. A start at 2 falls back to 1 while the end stays at 3, so
    // the whole character is returned, not half a pair.
    EXPECT_EQ(substringUtf16(s, {2, 1}), "😀");  // a position inside a pair moves to the character's start
    EXPECT_EQ(replaceUtf16Range(s, {3, 1}, "文"), "a😀文b");
    // The length is cut at the end of the text, so only "b" at position 4 goes.
    EXPECT_EQ(replaceUtf16Range(s, {4, 99}, ""), "a😀中");
    EXPECT_EQ(fromUtf16(toUtf16(s)), s);
    EXPECT_EQ(utf16Length("\xff"), 1u);  // a malformed byte counts one
}

}  // namespace
