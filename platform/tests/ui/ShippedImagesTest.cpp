// The app shell's pictures (drawn by tools/orvi-app/art/make_images.py) are in the main bundle at
// scale 2 and at the sizes the screens lay them out with.
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(ShippedImages, TheShellsPicturesLoadAtScaleTwoAndTheirSizes) {
    const struct {
        const char* name;
        Size size;
    } pictures[] = {
        {"背景", {375, 196}},        {"背景-浮层", {375, 548}},   {"bg_login", {375, 812}},
        {"logoVelmar", {110, 66}},   {"账号", {20, 20}},          {"密码", {20, 20}},
        {"眼睛", {20, 20}},          {"眼睛-打开", {20, 20}},     {"登录按钮", {285, 64}},
        {"微信登录", {42, 42}},      {"微信登录-点击", {42, 42}}, {"btn_last", {40, 40}},
        {"首页", {25, 25}},          {"首页-选中", {25, 25}},     {"学习中心-默认", {25, 25}},
        {"学习中心-选中", {25, 25}}, {"我的", {25, 25}},          {"我的-选中", {25, 25}},
        {"title", {375, 64}},        {"选中-1", {18, 18}},        {"未选中", {18, 18}},
        {"返回", {22, 22}},
    };
    for (const auto& p : pictures) {
        auto image = Image::named(p.name);
        ASSERT_TRUE(image) << p.name;
        EXPECT_EQ(image->scale(), 2) << p.name;
        EXPECT_EQ(image->size(), p.size) << p.name;
    }
}

}  // namespace
