#!/usr/bin/env python3
"""Draws the profile screens' pictures into resources/ as @2x PNGs (standard library only), with
the shapes and the canvas of the app shell's generator (tools/orvi-app/art/make_images.py).

    python3 app/profile/art/make_images.py [RESOURCES_DIR]

The white back arrow of the certification forms "返回-白"; the under-review picture
"审核中_export"; the mine header's background "背景my", card "头像背景", placeholder avatar
"默认头像-个人中心", badges "未认证" and "VIP会员" and settings gear "设置5"; the row cell's arrow
"右箭头"; the certification results' close button "Group 4", button background "Rectangle 5" and
pictures "审核已通过" and "审核未通过"; the detail rows' and self header's placeholder avatar
"avatar" and background "bg_my", and the nickname row's clear button "btn_delete". Sizes are in points. Running it again writes the same bytes.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tools', 'orvi-app', 'art'))

from make_images import (GREY, RED, WHITE, Canvas, circle, ellipse, hexcolor,  # noqa: E402
                         minus, polygon, polyline, rect, ring, rounded, segment, union, vertical,
                         write_pictures)

GOLD = hexcolor('E8B04B')
LIGHT = hexcolor('F2F2F2')


def back_white():  # 返回-白: the back chevron over the red bar picture
    c = Canvas(22, 22)
    c.paint(polyline([(14, 3.5), (6.5, 11), (14, 18.5)], 2.2), WHITE)
    return c


def clipboard(disc):  # the form on its clipboard over a soft disc, of the certification pictures
    c = Canvas(168, 156)
    c.paint(ellipse(84, 82, 78, 70), disc)
    c.paint(rounded(44, 28, 74, 98, 6), hexcolor('CD3131', 0.18), (40, 24, 124, 132))
    c.paint(rounded(40, 24, 74, 98, 6), WHITE)
    c.paint(minus(rounded(40, 24, 74, 98, 6), rounded(42.5, 26.5, 69, 93, 4.5)), hexcolor('CD3131'))
    c.paint(rounded(62, 18, 30, 12, 4), hexcolor('CD3131'))
    for i, w in enumerate((46, 38, 46, 30)):
        c.paint(rounded(52, 44 + i * 14, w, 4, 2), hexcolor('E7E7E7'))
    return c


def under_review():  # 审核中_export: a form on a clipboard under a magnifier, on a soft disc
    c = clipboard(hexcolor('FDECEC'))
    c.paint(ring(112, 100, 20, 6), hexcolor('FC3A2A'))
    c.paint(circle(112, 100, 14), hexcolor('FFFFFF', 0.7))
    c.paint(segment(126, 114, 142, 130, 8), hexcolor('FC3A2A'))
    c.paint(polyline([(104, 100), (110, 106), (121, 94)], 3.5), hexcolor('FC3A2A'))
    return c


def mine_background():  # 背景my: the red upper part of the mine header, with a soft wave
    c = Canvas(375, 200, samples=1)
    c.paint(rect(0, 0, 375, 200), vertical(hexcolor('FF6A4D'), RED, 0, 200))
    c.paint(lambda x, y: y > 150 + 18 * math.sin(x / 60), hexcolor('FFFFFF', 0.10))
    c.paint(lambda x, y: y > 170 + 12 * math.sin(x / 45 + 1), hexcolor('FFFFFF', 0.10))
    return c


def avatar_card():  # 头像背景: the white card behind the avatar; its top 40 points are clear, so the
    # card starts below the header's title and settings button and the avatar rises over its edge
    c = Canvas(220, 164)
    c.paint(rounded(2, 42, 216, 120, 8), hexcolor('CD3131', 0.12), (0, 40, 220, 164))
    c.paint(rounded(2, 40, 216, 120, 8), WHITE)
    return c


def default_avatar():  # 默认头像-个人中心: a grey person on a light disc
    c = Canvas(88, 88)
    c.paint(circle(44, 44, 44), LIGHT)
    c.paint(circle(44, 34, 15), hexcolor('C8C8C8'))
    c.paint(minus(ellipse(44, 84, 30, 26), rect(0, 88, 88, 10)), hexcolor('C8C8C8'))
    return c


def shield(cx, cy, s):
    return polygon([(cx - s, cy - s * 0.9), (cx, cy - s * 1.2), (cx + s, cy - s * 0.9), (cx + s, cy + s * 0.1),
                    (cx, cy + s * 1.15), (cx - s, cy + s * 0.1)])


def badge(member):  # 未认证 (grey, a crossed shield) / VIP会员 (gold, a crowned shield): a capsule
    c = Canvas(75, 30)
    colour = GOLD if member else hexcolor('B5B5B5')
    c.paint(rounded(2, 5, 71, 20, 10), colour)
    c.paint(shield(37.5, 15, 6.5), WHITE)
    if member:
        c.paint(polygon([(33, 17), (34, 11.5), (36, 14), (37.5, 10.5), (39, 14), (41, 11.5), (42, 17)]), GOLD)
    else:
        c.paint(union(segment(35, 12.5, 40, 17.5, 1.8), segment(40, 12.5, 35, 17.5, 1.8)), colour)
    return c


def gear():  # 设置5: the settings gear, white over the red header
    c = Canvas(22, 22)
    shapes = []
    for k in range(8):
        a = k * math.pi / 4
        x, y = 11 + 8 * math.cos(a), 11 + 8 * math.sin(a)
        shapes.append(circle(x, y, 2.1))
    c.paint(minus(union(circle(11, 11, 7), *shapes), circle(11, 11, 3)), WHITE)
    return c


def row_arrow():  # 右箭头: the disclosure arrow of the mine rows
    c = Canvas(8, 14)
    c.paint(polyline([(1.5, 1.5), (6.5, 7), (1.5, 12.5)], 1.6), GREY)
    return c


# ---- Certification results: the result pop-ups and the refused page ----


def close_button():  # Group 4: the pop-ups' close button, a white ring with a cross over the dimming
    c = Canvas(24, 24)
    c.paint(ring(12, 12, 11, 1.6), WHITE)
    c.paint(union(segment(8, 8, 16, 16, 1.8), segment(16, 8, 8, 16, 1.8)), WHITE)
    return c


def edit_button():  # Rectangle 5: the red background of "编辑信息" (stretched to the button)
    c = Canvas(180, 40)
    c.paint(rounded(0, 0, 180, 40, 4), vertical(hexcolor('FF5A3C'), hexcolor('E0322A'), 0, 40))
    return c


def review_result(passed):  # 审核已通过 / 审核未通过: the form on its clipboard with a tick or a cross
    mark = hexcolor('2BB673') if passed else hexcolor('CD3131')
    c = clipboard(hexcolor('EAF7F0') if passed else hexcolor('FDECEC'))
    c.paint(circle(116, 104, 22), mark)
    if passed:
        c.paint(polyline([(105, 104), (113, 112), (127, 97)], 4), WHITE)
    else:
        c.paint(union(segment(108, 96, 124, 112, 4), segment(124, 96, 108, 112, 4)), WHITE)
    return c


def detail_avatar():  # avatar: the placeholder of the detail rows and the self header, a grey person
    c = Canvas(75, 75)
    c.paint(circle(37.5, 37.5, 37.5), LIGHT)
    c.paint(circle(37.5, 29, 13), hexcolor('C8C8C8'))
    c.paint(minus(ellipse(37.5, 72, 26, 22), rect(0, 75, 75, 10)), hexcolor('C8C8C8'))
    return c


def self_background():  # bg_my: the self header's background, a red gradient with two soft waves
    c = Canvas(375, 240, samples=1)
    c.paint(rect(0, 0, 375, 240), vertical(hexcolor('FF6A4D'), RED, 0, 240))
    c.paint(lambda x, y: y > 190 + 18 * math.sin(x / 60), hexcolor('FFFFFF', 0.10))
    c.paint(lambda x, y: y > 210 + 12 * math.sin(x / 45 + 1), hexcolor('FFFFFF', 0.10))
    return c


def delete_button():  # btn_delete: a grey disc with a white cross
    c = Canvas(18, 18)
    c.paint(circle(9, 9, 8), hexcolor('C8C8C8'))
    c.paint(union(segment(6, 6, 12, 12, 1.6), segment(12, 6, 6, 12, 1.6)), WHITE)
    return c


PICTURES = {
    '返回-白': back_white,
    '审核中_export': under_review,
    '背景my': mine_background,
    '头像背景': avatar_card,
    '默认头像-个人中心': default_avatar,
    '未认证': lambda: badge(False),
    'VIP会员': lambda: badge(True),
    '设置5': gear,
    '右箭头': row_arrow,
    'Group 4': close_button,
    'Rectangle 5': edit_button,
    '审核已通过': lambda: review_result(True),
    '审核未通过': lambda: review_result(False),
    'avatar': detail_avatar,
    'bg_my': self_background,
    'btn_delete': delete_button,
}


def main():
    write_pictures(PICTURES)


if __name__ == '__main__':
    main()
