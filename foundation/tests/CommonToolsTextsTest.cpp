// OVCommonTools: texts, the app's facts, device actions, addresses, text sizes and view factories.
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <gtest/gtest.h>

namespace {

using platform::Color;

TEST(CommonToolsTexts, Transformations) {
    const platform::Json d = {{"n", nullptr}, {"i", 12}, {"s", "x"}, {"o", {{"a", 1}}}};
    // The result is always usable as text: null and a missing key both give the empty string,
    // numbers are written out and nested objects become compact JSON. A caller cannot tell null,
    // missing and empty apart.
    EXPECT_EQ(OVCommonTools::getAUsefulInstanceWith(d, "n"), "");
    EXPECT_EQ(OVCommonTools::getAUsefulInstanceWith(d, "i"), "12");
    EXPECT_EQ(OVCommonTools::getAUsefulInstanceWith(d, "s"), "x");
    EXPECT_EQ(OVCommonTools::getAUsefulInstanceWith(d, "o"), R"({"a":1})");
    EXPECT_EQ(OVCommonTools::getAUsefulInstanceWith(d, "absent"), "");

    // The split follows characters and not bytes, so the three UTF-8 bytes of 中 stay together in
    // one entry.
    EXPECT_EQ(OVCommonTools::stringToArray("a中"), (std::vector<std::string>{"a", "中"}));
    // An emoji outside the basic plane takes two UTF-16 units, hence two entries; neither of them
    // is a whole character, so the size is not a count of visible characters.
    EXPECT_EQ(OVCommonTools::stringToArray("😀").size(), 2u);  // one entry per UTF-16 unit
    EXPECT_TRUE(OVCommonTools::stringToArray("").empty());

    // The parts get the keys A to D by position, and there must be exactly four of them. Empty
    // parts count: "1||3|" has an empty second part and, after the last separator, an empty
    // fourth.
    EXPECT_EQ(OVCommonTools::stringToDictionary("1|2|3|4", "|"),
              (platform::Json{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}));
    EXPECT_EQ(OVCommonTools::stringToDictionary("1||3|", "|"),
              (platform::Json{{"A", "1"}, {"B", ""}, {"C", "3"}, {"D", ""}}));
    for (const char* bad : {"1|2|3", "1|2|3|4|5", ""})
        EXPECT_FALSE(OVCommonTools::stringToDictionary(bad, "|")) << bad;
    // An empty separator cannot divide the text, so it gives no dictionary.
    EXPECT_FALSE(OVCommonTools::stringToDictionary("1|2|3|4", ""));

    // Break tags become newlines and carriage returns vanish. A break marker that directly follows
    // a newline does not produce a second one.
    EXPECT_EQ(OVCommonTools::getANormalString("a<br/>b\r"), "a\nb");
    EXPECT_EQ(OVCommonTools::getANormalString("x\n<!--br-->y"), "x\ny");
    // Decoding &amp; before &lt; in successive passes would turn this input into "<". The expected
    // "&lt;" therefore fixes the order of the replacements.
    EXPECT_EQ(OVCommonTools::ReplacingString("&amp;lt;"), "&lt;");  // each entity once, in order
    EXPECT_EQ(OVCommonTools::ReplacingString("&lt;b&gt; &apos;&quot;"), "<b> '\"");

    // A Chinese name gives the first letter of its romanised reading, Zhang for 张, and Latin text
    // gives its own first letter; both come in upper case.
    EXPECT_EQ(OVCommonTools::firstCharactor("张三"), "Z");
    EXPECT_EQ(OVCommonTools::firstCharactor("bob"), "B");
    EXPECT_FALSE(OVCommonTools::firstCharactor(""));
}

TEST(CommonToolsTexts, ColouredTexts) {
    const auto font = platform::Font::boldSystemFont(18);
    // In this text 价格 takes positions 2 and 3, the space position 4 and 元 position 8. The second
    // part is passed without a font, so it must receive its colour and leave the font unset.
    auto text = OVCommonTools::getAcolorfulStringWithText1("价格", Color::red(), font, "元", Color::blue(),
                                                           std::nullopt, "中文价格 12 元");
    EXPECT_EQ(text.string(), "中文价格 12 元");
    EXPECT_EQ(text.attributesAt(2).foregroundColor, Color::red());
    EXPECT_EQ(text.attributesAt(2).font, font);
    EXPECT_FALSE(text.attributesAt(4).foregroundColor);
    EXPECT_EQ(text.attributesAt(8).foregroundColor, Color::blue());
    EXPECT_FALSE(text.attributesAt(8).font);
    // Parts that are absent, empty or not in the text are skipped.
    auto plain =
        OVCommonTools::getAcolorfulStringWithText1(std::nullopt, Color::red(), "缺", Color::blue(), "abc");
    // With nothing coloured the text stays a single run; a skipped part must not split it.
    EXPECT_EQ(plain.runs().size(), 1u);
    EXPECT_FALSE(plain.attributesAt(0).foregroundColor);
}

TEST(CommonToolsFacts, BundleAndDefaults) {
    const auto& bundle = platform::Bundle::mainBundle();
    EXPECT_EQ(OVCommonTools::getAppVersion(), bundle.shortVersionString());
    EXPECT_EQ(OVCommonTools::getAppBuildVersion(), bundle.bundleVersion());
    EXPECT_EQ(OVCommonTools::getBundleName(), bundle.bundleName());
    // The path ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(OVCommonTools::imageFilePath(), bundle.bundlePath() + "/");
    // This has to run before the list is stored below: with no stored languages there is no
    // answer, and afterwards the first entry of the list is the answer.
    EXPECT_FALSE(OVCommonTools::getLocalLanguage());
    platform::UserDefaults::standardUserDefaults().setObject(platform::Json::array({"zh-Hans-CN", "en"}),
                                                             "AppleLanguages");
    EXPECT_EQ(OVCommonTools::getLocalLanguage(), "zh-Hans-CN");
}

TEST(CommonToolsDevice, PhoneCallPercentEncodesTheNumber) {
    auto& app = platform::Application::shared();
    app.setCanOpenScheme("tel", true);
    EXPECT_TRUE(OVCommonTools::CallPhoneWithNumber("138 0013&x=1"));
    // Space, & and = are escaped, so whatever stands in the number stays part of the number and
    // cannot act as URL syntax.
    EXPECT_EQ(app.openedURLs().back(), "tel://138%200013%26x%3D1");
    platform::Device::current().setModel("iPad");
    EXPECT_TRUE(OVCommonTools::checkDevice("iPad"));
    EXPECT_FALSE(OVCommonTools::checkDevice("iPhone"));
}

// Serves as presenter and as delegate of both composers. The message callback records its result
// and dismisses the composer, while the mail callback only records.
struct ComposingScreen : platform::ViewController,
                         platform::MessageComposeDelegate,
                         platform::MailComposeDelegate {
    std::vector<platform::ComposeResult> results;
    void messageComposeViewControllerDidFinish(platform::MessageComposeViewController& c,
                                               platform::ComposeResult r) override {
        (void)c;
        results.push_back(r);
        // The delegate is what closes the composer; without this call the check for an empty
        // presentedViewController after finish would fail.
        dismissViewController(true);
    }
    void mailComposeControllerDidFinish(platform::MailComposeViewController&,
                                        platform::ComposeResult r) override {
        results.push_back(r);
    }
};

TEST(CommonToolsDevice, ComposersOnlyWhenTheDeviceCanSend) {
    auto window = platform::Window::create();
    auto screen = std::make_shared<ComposingScreen>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();

    // These checks must come before the sending abilities are switched on. Being unable to send
    // means a false result and nothing presented, so callers can react without looking at the
    // screen.
    EXPECT_FALSE(OVCommonTools::SendMessageWithRecip({"10086"}, screen));
    EXPECT_FALSE(OVCommonTools::SendEmailWithRecipients({"a@b.c"}, screen));
    EXPECT_FALSE(screen->presentedViewController());

    platform::MessageComposeViewController::setCanSendText(true);
    EXPECT_TRUE(OVCommonTools::SendMessageWithRecip({"10086", "10010"}, screen));
    // The cast gives null both when nothing is presented and when another kind of controller is,
    // and the ASSERT then stops the test before the pointer is used.
    auto sms =
        std::dynamic_pointer_cast<platform::MessageComposeViewController>(screen->presentedViewController());
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->recipients(), (std::vector<std::string>{"10086", "10010"}));
    // Finishing calls the delegate, which records the result and dismisses. That leaves the screen
    // free to present the mail composer next.
    sms->finish(platform::ComposeResult::Sent);
    EXPECT_EQ(screen->results, std::vector<platform::ComposeResult>{platform::ComposeResult::Sent});
    EXPECT_FALSE(screen->presentedViewController());

    // Mail has its own switch, separate from the one for text messages.
    platform::MailComposeViewController::setCanSendMail(true);
    EXPECT_TRUE(OVCommonTools::SendEmailWithRecipients({"a@b.c"}, screen));
    auto mail =
        std::dynamic_pointer_cast<platform::MailComposeViewController>(screen->presentedViewController());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"a@b.c"});
}

TEST(CommonToolsDevice, NotificationsAndKeyboard) {
    EXPECT_FALSE(OVCommonTools::isAllowedNotification());
    // The simulated user grants sound alone, so the settings after registration hold just that
    // type. One granted type is enough for notifications to count as allowed.
    platform::UserNotifications::setUserGrants(platform::UserNotificationTypeSound);
    OVCommonTools::registAPNs();
    EXPECT_EQ(platform::UserNotifications::currentUserNotificationSettings().types,
              unsigned{platform::UserNotificationTypeSound});
    EXPECT_TRUE(OVCommonTools::isAllowedNotification());

    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto field = platform::TextField::create({{0, 0}, {100, 30}});
    window->addSubview(field);
    field->becomeFirstResponder();
    OVCommonTools::resignFirstRespoder();
    // The focus is given up asynchronously, so the field still has it right after the call. Code
    // that needs the keyboard gone must let the main queue run first, as runUntil does here.
    EXPECT_TRUE(field->isFirstResponder());  // in a later turn of the main queue
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !field->isFirstResponder(); }));
}

TEST(CommonToolsAddresses, HardwareAndPublicAddress) {
    auto& settings = platform::Settings::shared();
    // The loopback interface has an all-zero hardware address, which gives a predictable answer on
    // the test machine. An interface that does not exist gives nothing instead of zeros.
    settings.set("app", "macAddressInterface", "lo");
    EXPECT_EQ(OVCommonTools::macAddress(), "00:00:00:00:00:00");
    settings.set("app", "macAddressInterface", "nosuch0");
    EXPECT_FALSE(OVCommonTools::macAddress());

    // Has to run before the service address is set below, since it checks the unconfigured state.
    EXPECT_FALSE(OVCommonTools::getIP());  // no service configured
    orvi::loopback::HttpServer server;
    server.on("GET", "/txt", orvi::loopback::Reply::text("203.0.113.7"));
    settings.set("app", "publicAddressService", server.baseUrl());
    EXPECT_EQ(OVCommonTools::getIP(), "203.0.113.7");
    // The 500 reply carries a body as well; getIP must return nothing and not pass "oops" on as an
    // address.
    server.on("GET", "/txt", orvi::loopback::Reply::withStatus(500, "oops"));
    EXPECT_FALSE(OVCommonTools::getIP());
}

TEST(CommonToolsSizes, Table) {
    const auto font = platform::Font::systemFont(10);  // 12-point lines, 10 per CJK character
    // Six characters of 10 points in a width of 20 make two per line and so three lines: 3 × 12 =
    // 36.
    EXPECT_DOUBLE_EQ(OVCommonTools::getStrHeight("中文中文中文", font, 20, 1000), 36);
    // A height limit of 25 leaves room for two lines of 12 but not for a third, so the result is
    // 24 and not the limit itself.
    EXPECT_DOUBLE_EQ(OVCommonTools::getStrHeight("中文中文中文", font, 20, 25), 24);  // two lines fit
    EXPECT_EQ(OVCommonTools::sizeOfCurrentString(std::nullopt, 10, {100, 100}), (platform::Size{}));
    EXPECT_EQ(OVCommonTools::sizeOfCurrentString(std::string(), 10, {100, 100}), (platform::Size{}));
    // Four characters at two per line need 2 × 12 = 24. The given height of 10 does not cap this
    // result, unlike the limit in getStrHeight.
    EXPECT_EQ(OVCommonTools::sizeOfCurrentString(std::string("中文中文"), 10, {20, 10}),
              (platform::Size{20, 24}));
    EXPECT_EQ(OVCommonTools::sizeOfCurrentString(std::string("中文中文"), 10, {20, 10}, "PingFangSC-Regular"),
              (platform::Size{20, 24}));
}

TEST(CommonToolsViews, Factories) {
    auto host = platform::View::create({{0, 0}, {320, 200}});
    // Without a colour the line is white. The factory attaches the line to the host itself, so
    // callers must not add it again.
    auto white = OVCommonTools::addLineToView(*host, {{0, 10}, {320, 1}}, std::nullopt);
    EXPECT_EQ(white->backgroundColor(), Color::white());
    EXPECT_EQ(white->superview(), host);
    auto grey =
        OVCommonTools::addLineToView(*host, {{0, 20}, {320, 1}}, Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(grey->backgroundColor(), Color::rgb255(0xcd, 0x31, 0x31));

    auto cell = std::make_shared<platform::TableViewCell>();
    auto line = OVCommonTools::addLineToCell(*cell, {{15, 43}, {300, 0.5}});
    // Lines for a cell go into its content view and not into the cell directly.
    EXPECT_EQ(line->superview(), cell->contentView());
    EXPECT_EQ(line->backgroundColor(), Color::rgb255(0xd0, 0xd0, 0xd0));

    int taps = 0;
    OVCommonTools::ButtonOptions options;
    options.normalTitle = "确定";
    options.highlightedTitle = "按下";
    options.titleColor = Color::red();
    // The action captures the counter by reference, which works because the counter outlives the
    // tap in this scope.
    options.action = [&](platform::Control&) { ++taps; };
    auto button = OVCommonTools::getAButtonWithFrame({{10, 10}, {80, 30}}, options);
    EXPECT_EQ(button->currentTitle(), "确定");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "按下");  // shown while pressed
    button->setHighlighted(false);
    // getAButtonWithFrame leaves the button without a parent, so it is added by hand here before
    // it is tapped. createButtonWithType, further down, attaches its button itself.
    host->addSubview(button);
    platform::touch::tap(*button);
    EXPECT_EQ(taps, 1);

    auto label = OVCommonTools::addAlabelForAView(host.get(), "标题", {{0, 0}, {100, 20}},
                                                  platform::Font::systemFont(14), std::nullopt);
    EXPECT_EQ(label->superview(), host);
    EXPECT_EQ(label->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(label->numberOfLines(), 0);
    // A null parent is allowed: the label is still created and returned, and the caller has to
    // place it. Zero lines, checked above, means no limit on the number of lines.
    EXPECT_FALSE(
        OVCommonTools::addAlabelForAView(nullptr, "x", {}, platform::Font::systemFont(14), Color::red())
            ->superview());

    auto field = OVCommonTools::getATFWithFrame({{0, 0}, {200, 40}}, nullptr, "手机号", std::nullopt);
    EXPECT_EQ(field->returnKeyType(), platform::ReturnKeyType::Done);
    EXPECT_EQ(field->autocorrectionType(), platform::TextAutocorrectionType::No);
    EXPECT_EQ(field->autocapitalizationType(), platform::TextAutocapitalizationType::None);
    EXPECT_FALSE(field->leftView());

    auto footer = OVCommonTools::createFooterButton("更多", {});
    // The frame is centred in a width of 320, because 122 + 76 + 122 = 320, and has 6 points above
    // it.
    EXPECT_EQ(footer->frame(), (platform::Rect{{122, 6}, {76, 36}}));
    EXPECT_EQ(footer->titleLabel()->font(), platform::Font::systemFont(13));
    EXPECT_TRUE(footer->showsTouchWhenHighlighted());

    auto made = OVCommonTools::createButtonWithType(platform::ButtonType::Custom, {{0, 0}, {10, 10}}, "t",
                                                    nullptr, nullptr, *host, {});
    EXPECT_EQ(made->superview(), host);
    auto centred = OVCommonTools::createLabelFrame({{0, 0}, {50, 20}}, "x", 15,
                                                   platform::TextAlignment::Right, Color::blue());
    EXPECT_EQ(centred->font(), platform::Font::systemFont(15));
    EXPECT_EQ(centred->textAlignment(), platform::TextAlignment::Right);
}

}  // namespace
