// The profile edits: the nickname's checks, save and refusal; the introduction's limit, the
// stored flag and the empty text; the avatar's picker, upload, address check and write; the
// self-contained nickname row.
#include "app/profile/NickNameView.h"
#include "app/profile/OVChangeHeadImageViewController.h"
#include "app/profile/OVChangeNicknameViewController.h"
#include "app/profile/OVPersonalProfileViewController.h"
#include "app/tests/ProfileTestSupport.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Nickname, introduction and avatar address are all written through this one path; the picture's
// bytes go to the other. The tests count requests on the two separately.
constexpr const char* kMineUpdatePath = "/orvi/api/user/update/info.do";
constexpr const char* kMineUploadPath = "/base/common/upload/upload";

// Fixture for the edit screens. Each test starts from a saved session with a known nickname and
// introduction, and the checks compare three places: what was sent, what the service holds and
// what the session stores.
class MineEditsTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        auto session = RootClass::rootEntity();
        ASSERT_TRUE(session && session->user);
        session->user->userNickname = "Loopback";
        // This field is JSON text inside a string. The flag starts at 1 so that a save, which
        // writes 0, can be told from a refusal, which leaves it alone.
        session->user->user_extends = R"({"user_intro":"旧的简介","window_flag":1})";
        ASSERT_TRUE(session->saveRoot());
    }
    // Reads the session afresh on every call, so a check sees what was saved and not a copy held
    // from before.
    static std::optional<OVUser> storedUser() {
        auto session = RootClass::rootEntity();
        return session ? session->user : std::nullopt;
    }
    // The screen over the plain root, so a pop shows.
    template <class T>
    std::shared_ptr<T> open() {
        return push<T>();
    }
    bool popped() { return nav->topViewController() == root; }
    std::shared_ptr<platform::Button> rightItem(platform::ViewController& vc) {
        return PushVC::leftOrRightItemBtn(vc, false);
    }
    static std::shared_ptr<platform::Image> photo(platform::Color colour) {
        return platform::Image::filled(colour, {60, 60});
    }
    // Waits until a write arrived and its answer was handled.
    void settle(size_t writes) {
        ASSERT_TRUE(waitFor(kMineUpdatePath, writes));
        platform::RunLoop::main().runFor(0.3);
    }
};

TEST_F(MineEditsTest, BothScreensShowThePlainBarTitle) {
    // The bar's title as the plain bar shows it: "333333", system 18 (not the default bold black).
    auto check = [&](platform::ViewController& screen) {
        SCOPED_TRACE(screen.className());
        const auto attributes = nav->navigationBar()->titleTextAttributes();
        EXPECT_EQ(attributes.foregroundColor, Extend::colorWithHexString("333333"));
        // Must hold before the next line, which dereferences the font.
        ASSERT_TRUE(attributes.font);
        EXPECT_EQ(*attributes.font, platform::Font::systemFont(18));
    };
    check(*open<OVChangeNicknameViewController>());
    // The first screen is popped so that the second one is also opened straight over the root and
    // has to set the bar's title look itself.
    nav->popViewController(false);
    check(*open<OVPersonalProfileViewController>());
}

TEST_F(MineEditsTest, NicknameChecksBeforeSending) {
    auto screen = open<OVChangeNicknameViewController>();
    EXPECT_EQ(screen->title(), "修改昵称");
    EXPECT_EQ(screen->nickName()->text(), "Loopback");
    EXPECT_EQ(screen->nickName()->placeholder(), "Loopback");
    // Margins of 10 on both sides leave 375 - 20 = 355.
    EXPECT_EQ(screen->nickName()->frame(), (platform::Rect{10, 16, 355, 44}));
    auto save = rightItem(*screen);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->currentTitle(), "确定");
    {
        ViewSnapshot shot(*window, "mine-nickname");
        EXPECT_TRUE(shot.showsContent(*screen->nickName()));
        EXPECT_TRUE(shot.showsContent(*save));
    }
    struct Case {
        std::string text;
        const char* hud;
    };
    // The cases sit just outside the rules: no text, 19 characters against a limit of 18, a space,
    // and an emoji, which is not among the permitted characters.
    for (const Case& c :
         {Case{"", "请输入昵称"}, Case{std::string(19, 'a'), "昵称1-18位中文字母数字下划线"},
          Case{"a b", "昵称1-18位中文字母数字下划线"}, Case{"ab😀", "昵称1-18位中文字母数字下划线"}}) {
        SCOPED_TRACE(c.text);
        // Gives up the focus first, so that the focus found after the tap can only come from the
        // refused save.
        screen->nickName()->resignFirstResponder();
        screen->nickName()->setText(c.text);
        platform::touch::tap(*save);
        // Exactly one message is expected. That works because the messages are hidden at the end
        // of each round.
        EXPECT_EQ(hudTexts(), (std::vector<std::string>{c.hud}));
        EXPECT_TRUE(screen->nickName()->isFirstResponder());
        hideHUDs();
    }
    // Lets the run loop turn before counting, since a request sent by mistake would take a moment
    // to arrive.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(count(kMineUpdatePath), 0u);
    EXPECT_FALSE(popped());
}

TEST_F(MineEditsTest, NicknameSavedOrRefused) {
    // A refusal keeps the screen, its entry and the stored name; nothing is announced.
    api.refuseProfileWrites(5, "昵称已存在");
    auto screen = open<OVChangeNicknameViewController>();
    screen->nickName()->setText("a");
    // Calls the action directly; the path from the bar button to it is covered by the test of the
    // checks.
    screen->save();
    settle(1);
    EXPECT_FALSE(popped());
    EXPECT_EQ(screen->nickName()->text(), "a");
    EXPECT_EQ(storedUser()->userNickname, "Loopback");
    EXPECT_TRUE(posted.empty());
    // Clears the refusal's message, so that the list compared after the accepted save holds just
    // the new one.
    hideHUDs();

    // Accepted: sent as entered, stored, announced, back.
    api.refuseProfileWrites(0);
    // Sends the text still standing in the field, which shows that a refused entry can be saved
    // again without retyping.
    screen->save();
    settle(2);
    // The whole body is compared, so a further field would fail the test: one changed value plus
    // the session's device and token.
    EXPECT_EQ(bodies(kMineUpdatePath).back(), (platform::Json{{"user_nickname", "a"},
                                                              {"user_device", "device-profile"},
                                                              {"user_token", "tok-loopback-1"}}));
    EXPECT_TRUE(popped());
    EXPECT_EQ(storedUser()->userNickname, "a");
    // Checks the service's own record as well, because the stored session alone would not prove
    // that the write took effect there.
    EXPECT_EQ(api.accountWithId(api.account().userId)->nickname, "a");
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"昵称修改成功了"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"MineControllerRefresh"}));

    // Unchanged, it is still sent.
    hideHUDs();
    auto again = open<OVChangeNicknameViewController>();
    EXPECT_EQ(again->nickName()->text(), "a");
    again->save();
    settle(3);
    EXPECT_TRUE(popped());
    // One announcement came from each accepted save. The refusal added none, so three writes give
    // two entries.
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(MineEditsTest, IntroductionLimitAndSave) {
    auto screen = open<OVPersonalProfileViewController>();
    auto view = screen->profileView();
    EXPECT_EQ(screen->title(), "个人简介");
    EXPECT_EQ(view->text(), "旧的简介");
    EXPECT_EQ(view->frame(), (platform::Rect{10, 16, 355, 100}));

    // 40 pasted → 30; a 31st typed goes at once; an emoji at the cut is never halved.
    view->setText("");
    // Inserts the 40 characters in one step, as a paste does, and the surplus is cut from the end.
    view->insertText(std::string(40, 'x'));
    EXPECT_EQ(view->text(), std::string(30, 'x'));
    view->typeText("y");
    EXPECT_EQ(view->text(), std::string(30, 'x'));
    view->setText("");
    // The emoji takes two UTF-16 units, so the text would be 29 + 2 = 31 long. A plain cut at 30
    // would leave half a pair, so the emoji goes as a whole and 29 characters remain.
    view->insertText(std::string(29, 'x') + "😀");
    EXPECT_EQ(view->text(), std::string(29, 'x'));
    {
        ViewSnapshot shot(*window, "mine-introduction");
        EXPECT_TRUE(shot.showsContent(*view));
    }

    // Empty: refused before sending.
    view->setText("");
    // With nothing entered, the action has to stop at the message; the count after the short wait
    // confirms that no request left.
    screen->savePerson();
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"请输入内容"}));
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(count(kMineUpdatePath), 0u);
    hideHUDs();

    // A refusal: the screen stays, the stored flag too.
    api.refuseProfileWrites(5);
    // Differs from the stored introduction, so that a refused save which still touched the session
    // would show.
    view->setText("新的简介");
    screen->savePerson();
    settle(1);
    EXPECT_FALSE(popped());
    EXPECT_EQ(OVUserExtendsModel::windowFlagOf(storedUser()->user_extends), 1);
    hideHUDs();

    // Saved: the whole record with window_flag 0, at the service and in the session.
    api.refuseProfileWrites(0);
    screen->savePerson();
    settle(2);
    // The record travels as JSON text inside the JSON body, so it is parsed a second time.
    // Comparing parsed values also makes the order of the keys irrelevant.
    const auto sent = platform::Json::parse(bodies(kMineUpdatePath).back().value("user_extends", ""));
    // Both fields are sent although just the text was edited: the write replaces the whole record,
    // and a lone user_intro would lose the flag.
    EXPECT_EQ(sent, (platform::Json{{"user_intro", "新的简介"}, {"window_flag", 0}}));
    EXPECT_EQ(OVUserExtendsModel::windowFlagOf(storedUser()->user_extends), 0);
    EXPECT_EQ(OVUserExtendsModel::fromUserExtends(storedUser()->user_extends)->user_intro, "新的简介");
    EXPECT_EQ(platform::Json::parse(api.userExtends(api.account().userId)), sent);
    EXPECT_TRUE(popped());
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"修改成功"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"MineControllerRefresh"}));
}

// The limit of 30 applies to edits and not to loading. A stored text of 45 characters is shown as
// it is, and saving it without an edit must not shorten it.
TEST_F(MineEditsTest, LongStoredIntroductionShownAndSavedWhole) {
    const std::string stored(45, 'q');
    auto session = RootClass::rootEntity();
    session->user->user_extends = OVUserExtendsModel{stored, 1}.toJSONString();
    // Stored before the screen is opened, as the screen fills its text from the session.
    session->saveRoot();
    auto screen = open<OVPersonalProfileViewController>();
    EXPECT_EQ(screen->profileView()->text(), stored);
    screen->savePerson();
    settle(1);
    EXPECT_EQ(platform::Json::parse(bodies(kMineUpdatePath).back().value("user_extends", ""))
                  .value("user_intro", ""),
              stored);
}

// Adds the avatar screen and its picker to the prepared session. The picker's result is handed
// over by the tests themselves, so no photo library is involved.
class MineAvatarTest : public MineEditsTest {
protected:
    std::shared_ptr<OVChangeHeadImageViewController> openAvatar() {
        auto screen = std::make_shared<OVChangeHeadImageViewController>();
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        return screen;
    }
    // The picker is presented with an animation, so it is read after the run loop has had time to
    // finish that. The result can be null, which the callers assert before using it.
    std::shared_ptr<platform::PhotoPickerController> pick(OVChangeHeadImageViewController& screen) {
        platform::touch::tap(*screen.changBtn());
        platform::RunLoop::main().runFor(0.5);  // the picker slides in
        return screen.picker();
    }
};

TEST_F(MineAvatarTest, LayoutAndPicker) {
    auto screen = openAvatar();
    EXPECT_EQ(screen->title(), "修改头像");
    auto head = screen->headImage();
    ASSERT_TRUE(head && screen->changBtn());
    // A square as wide as the page, 375 by 375, directly above which 59 points stay free.
    EXPECT_EQ(head->frame(), (platform::Rect{0, 59, 375, 375}));
    EXPECT_EQ(head->image() ? head->image()->name() : "", "默认头像-个人中心");
    EXPECT_EQ(screen->changBtn()->layer().borderWidth, 1);
    {
        ViewSnapshot shot(*window, "mine-avatar");
        EXPECT_TRUE(shot.showsContent(*head));
        EXPECT_TRUE(shot.showsContent(*screen->changBtn()));
    }

    auto picker = pick(*screen);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maxImagesCount(), 1);
    EXPECT_FALSE(picker->allowPickingVideo);
    EXPECT_TRUE(picker->allowCrop);
    // The album page offers "取消" on its bar, which cancels: nothing sent, no HUD.
    auto grid = picker->topViewController();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(grid->navigationItem().rightBarButtonItem());
    EXPECT_EQ(grid->navigationItem().rightBarButtonItem()->title(), "取消");
    // A touch needs the view, not the bar item, so the button is looked up by its title among the
    // bar's subviews.
    std::shared_ptr<platform::Button> cancel;
    for (auto& v : picker->navigationBar()->subviews())
        if (auto b = platform::as<platform::Button>(v); b && b->currentTitle() == "取消") cancel = b;
    ASSERT_TRUE(cancel) << "the bar shows the cancel item";
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*window, "photo-picker");
        EXPECT_EQ(shot.colorAt({187, 400}), platform::Color::white());
        EXPECT_TRUE(shot.showsContent(*cancel));
    }
    platform::touch::tap(*cancel);
    EXPECT_FALSE(picker->presentingViewController());
    // Time for an upload to show up, should the cancelled picker have started one.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kMineUploadPath), 0u);
    EXPECT_TRUE(platform::ProgressHUD::visibleHUDs().empty());
}

TEST_F(MineAvatarTest, PadSquareIsCentred) {
    // Set before the screen is built, so that its layout follows the pad branch, where the square
    // sits in the middle of the page.
    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    auto screen = openAvatar();
    auto page = orvi::common::pageOf(*screen);
    const auto frame = screen->headImage()->frame();
    EXPECT_EQ(frame.size, (platform::Size{375, 375}));
    EXPECT_EQ(frame.midX(), page->bounds().midX());
    EXPECT_EQ(frame.midY(), page->bounds().midY());
    // The idiom is shared by the process, so it is put back for the tests that follow.
    platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
}

TEST_F(MineAvatarTest, UploadedAddressIsWritten) {
    auto screen = openAvatar();
    auto cropped = photo(platform::Color::rgb255(30, 140, 60));
    auto picker = pick(*screen);
    ASSERT_TRUE(picker);
    // Hands over a picked picture as the picker would after a choice, which starts the chain:
    // upload, address check, profile write.
    ASSERT_TRUE(picker->finishPicking({cropped}, {std::make_shared<platform::PhotoAsset>()}, false));
    // Waiting for the profile write covers the upload too, because the write needs the address
    // that the upload answers with.
    settle(1);
    const auto uploads = api.server().requestsTo(kMineUploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].name, "file");
    // rfind with position 0 looks at the start alone, so a result of 0 means that the content
    // begins with these bytes. The address check below uses the same form.
    EXPECT_EQ(uploads[0].parts[0].content.rfind("\xFF\xD8\xFF", 0), 0u);  // JPEG bytes
    const std::string address = bodies(kMineUpdatePath).back().value("user_avatar_url", "");
    EXPECT_EQ(address.rfind(api.baseUrl() + "/files/", 0), 0u) << address;
    EXPECT_EQ(storedUser()->userAvatar, address);
    // The same image object, not an equal one: the screen shows the picked picture at once instead
    // of loading it back from the address.
    EXPECT_EQ(screen->headImage()->image(), cropped);
    EXPECT_EQ(posted, (std::vector<std::string>{"MineControllerRefresh"}));
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*screen->view()).empty());
}

TEST_F(MineAvatarTest, NoAddressOrRefusalWritesNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> uploadReply;  // nothing: the upload answers its URL
        bool refuse;
        size_t writes;
    };
    // Two ways to fail. In the first case the upload works and one write arrives but is refused;
    // in the others the upload's answer is no usable address, so no write is sent. That first case
    // stays in front because a reply set by hand is not taken back in this loop.
    for (const Case& c :
         {Case{"refused write", std::nullopt, true, 1}, Case{"not a URL", "{\"errorcode\":5}", false, 0},
          Case{"a file path", "/files/1.png", false, 0}}) {
        SCOPED_TRACE(c.name);
        if (c.uploadReply) api.server().on("POST", kMineUploadPath, loopback::Reply::text(*c.uploadReply));
        api.refuseProfileWrites(c.refuse ? 5 : 0);
        // Counts run on across the cases, so each one is judged by the difference.
        const size_t before = count(kMineUpdatePath);
        auto screen = openAvatar();
        auto picker = pick(*screen);
        ASSERT_TRUE(picker);
        picker->finishPicking({photo(platform::Color::rgb255(200, 30, 30))},
                              {std::make_shared<platform::PhotoAsset>()}, false);
        // With no write to wait for in two of the cases, the end of the work is read from the
        // screen's progress display going away.
        ASSERT_TRUE(
            loopback::runUntil([&] { return platform::ProgressHUD::HUDsForView(*screen->view()).empty(); }));
        platform::RunLoop::main().runFor(0.3);
        EXPECT_EQ(count(kMineUpdatePath) - before, c.writes);
        // The picked picture must not stay on screen when it was not saved, so the placeholder is
        // expected in all three cases.
        EXPECT_EQ(screen->headImage()->image()->name(), "默认头像-个人中心");
        // Accepts both a missing avatar and an empty one, as either means that no address was
        // stored.
        EXPECT_FALSE(storedUser()->userAvatar && !storedUser()->userAvatar->empty());
        if (!c.refuse) {
            EXPECT_EQ(hudTexts(), (std::vector<std::string>{"连接错误"}));
        }
        EXPECT_TRUE(posted.empty());
        hideHUDs();
        nav->popViewController(false);
    }
    // Spaces and line ends around the address are trimmed before it is checked. The scheme on its
    // own, with no host behind it, gives nothing.
    EXPECT_EQ(OVChangeHeadImageViewController::avatarAddress(std::string(" https://h/a.png\n")),
              "https://h/a.png");
    EXPECT_EQ(OVChangeHeadImageViewController::avatarAddress(std::string("https://")), std::nullopt);
}

TEST(MineNickNameRow, LengthLimitAndClear) {
    auto row = NickNameView::create({0, 0, 375, 44});
    row->layoutIfNeeded();
    EXPECT_EQ(row->nickTitleLabel()->text(), "昵称");
    EXPECT_EQ(row->nickTitleLabel()->frame().minX(), 12);
    EXPECT_EQ(row->deleteButton()->frame().maxX(), 375);
    // The field takes the space between the title and the clear button, with no gap on either
    // side.
    EXPECT_EQ(row->textField()->frame().minX(), row->nickTitleLabel()->frame().maxX());
    EXPECT_EQ(row->textField()->frame().maxX(), row->deleteButton()->frame().minX());

    // 15 CJK characters are accepted; a 16th is undone to them.
    const std::string fifteen = "一二三四五六七八九十甲乙丙丁戊";
    row->textField()->typeText(fifteen);
    EXPECT_EQ(row->nameText(), fifteen);
    // One more makes 16, which is over the limit, so the field is put back to nameText, the last
    // accepted text. The new character is dropped rather than the text being cut.
    row->textField()->insertText("己");
    EXPECT_EQ(row->textField()->text(), fifteen);
    EXPECT_EQ(row->nameText(), fifteen);

    // The clear button empties the field only.
    platform::touch::tap(*row->deleteButton());
    EXPECT_EQ(row->textField()->text(), "");
    // nameText keeps the last accepted name after a clear, so a reader who wants what is visible
    // has to ask the field.
    EXPECT_EQ(row->nameText(), fifteen);

    // Made with a name: a first edit reaching 16 empties it.
    auto named = NickNameView::create({0, 0, 375, 44}, "一二三四五六七八九十甲乙丙丁戊");
    // The name given at creation fills the field but not nameText, which follows accepted edits.
    EXPECT_EQ(named->nameText(), "");
    named->textField()->insertText("己");
    // The edit makes 15 + 1 = 16 characters and is undone to nameText. That is still empty here,
    // so the field loses the original name as well.
    EXPECT_EQ(named->textField()->text(), "");
    row->setTitle("名字");
    EXPECT_EQ(row->nickTitleLabel()->text(), "名字");
}

}  // namespace
}  // namespace orvi::test
