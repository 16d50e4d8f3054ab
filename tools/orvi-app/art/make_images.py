#!/usr/bin/env python3
"""Draws the app shell's pictures into resources/ as @2x PNGs (standard library only).

    python3 tools/orvi-app/art/make_images.py [RESOURCES_DIR]

Every picture is drawn here from shapes (no outside art): the sign-in header, card, background,
logo, field icons, eye, sign-in button and WeChat icon; the code button; the tab icons (outline
and filled, drawn as templates: the tab bar tints them); the navigation-bar picture "title"; the
language check marks; the back arrow "返回". Sizes are in points; files are written at scale 2.
Running it again writes the same bytes.
"""
import math
import os
import struct
import sys
import zlib

SCALE = 2


def hexcolor(text, alpha=1.0):
    text = text.lstrip('#')
    return (int(text[0:2], 16) / 255, int(text[2:4], 16) / 255, int(text[4:6], 16) / 255, alpha)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


class Canvas:
    """Straight RGBA floats, drawn over in painter's order; shapes are tested per sample."""

    def __init__(self, w, h, background=(0, 0, 0, 0), samples=4):
        self.pw, self.ph = int(w * SCALE), int(h * SCALE)
        self.px = [list(background) for _ in range(self.pw * self.ph)]
        self.samples = samples

    def paint(self, inside, color, bbox=None):
        """inside(x, y) in points → bool; color: RGBA or function (x, y) → RGBA."""
        n = self.samples
        x0, y0, x1, y1 = (0, 0, self.pw, self.ph) if bbox is None else (
            max(0, int(bbox[0] * SCALE) - 1), max(0, int(bbox[1] * SCALE) - 1),
            min(self.pw, int(math.ceil(bbox[2] * SCALE)) + 1), min(self.ph, int(math.ceil(bbox[3] * SCALE)) + 1))
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside((px + (sx + 0.5) / n) / SCALE, (py + (sy + 0.5) / n) / SCALE):
                            hits += 1
                if not hits:
                    continue
                cx, cy = (px + 0.5) / SCALE, (py + 0.5) / SCALE
                c = color(cx, cy) if callable(color) else color
                self.over(px, py, c, hits / (n * n))

    def over(self, px, py, c, coverage):
        d = self.px[py * self.pw + px]
        a = c[3] * coverage
        out_a = a + d[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            d[i] = (c[i] * a + d[i] * d[3] * (1 - a)) / out_a
        d[3] = out_a

    def write(self, path):
        rows = bytearray()
        for y in range(self.ph):
            rows.append(0)
            for x in range(self.pw):
                r, g, b, a = self.px[y * self.pw + x]
                rows += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

        png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.pw, self.ph, 8, 6, 0, 0, 0))
        png += chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(png)


# ---- Shapes (functions of a point in points) ------------------------------------------------

def rect(x, y, w, h):
    return lambda px, py: x <= px < x + w and y <= py < y + h


def rounded(x, y, w, h, r):
    def inside(px, py):
        if not (x <= px < x + w and y <= py < y + h):
            return False
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda px, py: (r - width) ** 2 <= (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda px, py: ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1


def segment(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(px, py):
        t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
        qx, qy = x0 + t * dx, y0 + t * dy
        return (px - qx) ** 2 + (py - qy) ** 2 <= (width / 2) ** 2
    return inside


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda px, py: any(p(px, py) for p in parts)


def polygon(points):
    def inside(px, py):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda px, py: any(s(px, py) for s in shapes)


def minus(shape, hole):
    return lambda px, py: shape(px, py) and not hole(px, py)


# 5 × 7 letters for the logo's word.
LETTERS = {
    'o': ["     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "],
    'r': ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    'v': ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'i': ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
}


def word(text, x, y, cell):
    boxes = []
    for n, ch in enumerate(text):
        for row, line in enumerate(LETTERS[ch]):
            for col, mark in enumerate(line):
                if mark == '#':
                    boxes.append(rect(x + (n * 6 + col) * cell, y + row * cell, cell * 1.02, cell * 1.02))
    return union(*boxes)


RED = hexcolor('FC3A2A')
RED2 = hexcolor('EF334E')
WHITE = hexcolor('ffffff')
GREY = hexcolor('999999')
DARK = hexcolor('333333')
BLACK = hexcolor('000000')


def vertical(top, bottom, y0, y1):
    return lambda x, y: mix(top, bottom, max(0.0, min(1.0, (y - y0) / (y1 - y0))))


def horizontal(left, right, x0, x1):
    return lambda x, y: mix(left, right, max(0.0, min(1.0, (x - x0) / (x1 - x0))))


# ---- The pictures ---------------------------------------------------------------------------

def header():  # 背景: the red header of the sign-in screen, with two soft waves
    c = Canvas(375, 196, samples=1)
    c.paint(rect(0, 0, 375, 196), vertical(hexcolor('FF6A4D'), RED, 0, 196))
    c.paint(lambda x, y: y > 120 + 22 * math.sin(x / 60), hexcolor('ffffff', 0.12))
    c.paint(lambda x, y: y > 150 + 16 * math.sin(x / 45 + 1.3), hexcolor('ffffff', 0.12))
    for cx, cy, r in ((40, 40, 18), (330, 70, 26), (250, 24, 10)):
        c.paint(circle(cx, cy, r), hexcolor('ffffff', 0.10), (cx - r, cy - r, cx + r, cy + r))
    return c


def card():  # 背景-浮层: the white card, rounded at the top, over the lower part of the header
    c = Canvas(375, 548, samples=1)
    c.paint(rounded(10, 124, 355, 440, 16), hexcolor('C81E10', 0.12))
    c.paint(rounded(10, 120, 355, 440, 14), WHITE)
    return c


def login_background():  # bg_login: the sign-in forms' page
    c = Canvas(375, 812, samples=1)
    c.paint(rect(0, 0, 375, 812), vertical(hexcolor('FFF3F1'), hexcolor('F7F7F7'), 0, 812))
    c.paint(lambda x, y: y > 700 + 30 * math.sin(x / 70), hexcolor('FC3A2A', 0.06))
    return c


def logo():  # logoVelmar: the brand: a red badge with a play mark, and the word "orvi"
    c = Canvas(110, 66)
    c.paint(rounded(0, 0, 110, 66, 10), WHITE)
    c.paint(rounded(8, 13, 40, 40, 10), horizontal(RED, RED2, 8, 48))
    c.paint(polygon([(22, 23), (22, 43), (39, 33)]), WHITE, (20, 21, 41, 45))
    c.paint(word('orvi', 54, 20, 2.2), DARK, (54, 20, 110, 40))
    return c


def account():  # 账号: a person
    c = Canvas(20, 20)
    c.paint(union(circle(10, 6.5, 4), minus(ellipse(10, 19, 8, 7), rect(0, 18, 20, 5))), GREY)
    return c


def password():  # 密码: a padlock
    c = Canvas(20, 20)
    c.paint(minus(ring(10, 8, 5.5, 1.8), rect(0, 8, 20, 12)), GREY)
    c.paint(union(segment(4.6, 8, 4.6, 10, 1.8), segment(15.4, 8, 15.4, 10, 1.8)), GREY)
    c.paint(minus(rounded(3, 9, 14, 10, 2), rect(9, 12, 2, 4)), GREY)
    return c


def eye(open_):  # 眼睛 (closed: a lid with lashes), 眼睛-打开 (open: the eye and its pupil)
    c = Canvas(20, 20)
    if open_:
        c.paint(minus(ellipse(10, 10, 8.5, 5.5), ellipse(10, 10, 7, 4)), GREY)
        c.paint(circle(10, 10, 2.6), GREY)
    else:
        c.paint(lambda x, y: abs(y - (8 + 4 * math.sin(math.pi * (x - 1.5) / 17))) < 0.9 and 1.5 <= x <= 18.5, GREY)
        c.paint(union(segment(5, 11, 3.5, 14, 1.3), segment(10, 12, 10, 15.5, 1.3), segment(15, 11, 16.5, 14, 1.3)), GREY)
    return c


def login_button():  # 登录按钮: the red capsule under the sign-in title (the button draws the title)
    c = Canvas(285, 64, samples=2)
    c.paint(rounded(6, 14, 273, 44, 22), hexcolor('CD3131', 0.25), (0, 10, 285, 64))
    c.paint(rounded(4, 8, 277, 44, 22), horizontal(hexcolor('FF6A4D'), RED2, 4, 281), (0, 6, 285, 56))
    return c


def wechat(pressed):  # 微信登录 / 微信登录-点击: a green disc with two chat bubbles
    c = Canvas(42, 42)
    c.paint(circle(21, 21, 21), hexcolor('05A850' if pressed else '07C160'))
    c.paint(union(ellipse(17, 18, 10, 8), polygon([(11, 23), (10, 29), (16, 25)])), WHITE)
    c.paint(union(ellipse(26, 25, 8.5, 7), polygon([(30, 29), (33, 34), (27, 31)])), WHITE)
    c.paint(union(ellipse(26, 25, 7, 5.6)), hexcolor('05A850' if pressed else '07C160', 0.25))
    for x, y in ((13.5, 16.5), (20.5, 16.5)):
        c.paint(circle(x, y, 1.4), hexcolor('07C160'))
    for x, y in ((23.5, 24), (28.5, 24)):
        c.paint(circle(x, y, 1.2), hexcolor('07C160'))
    return c


def code_button():  # btn_last: the code button's picture, a white arrow on blue
    c = Canvas(40, 40)
    c.paint(circle(20, 20, 20), hexcolor('00A8FF'))
    c.paint(union(segment(12, 20, 27, 20, 3), polyline([(21, 13), (28, 20), (21, 27)], 3)), WHITE)
    return c


def tab_home(filled):  # 首页 / 首页-选中: a house
    c = Canvas(25, 25)
    roof = polygon([(2, 12), (12.5, 2.5), (23, 12)])
    body = rect(5, 11, 15, 12)
    door = rect(10.5, 16, 4, 7)
    if filled:
        c.paint(minus(union(roof, body), door), BLACK)
    else:
        c.paint(polyline([(2, 12), (12.5, 2.5), (23, 12)], 2), BLACK)
        c.paint(minus(rect(5, 11, 15, 12), rect(7, 11, 11, 10)), BLACK)
        c.paint(minus(rect(9.5, 15, 6, 8), rect(11.5, 17, 2, 6)), BLACK)
    return c


def tab_learning(filled):  # 学习中心-默认 / 学习中心-选中: an open book
    c = Canvas(25, 25)
    left = polygon([(2, 5), (12, 7), (12, 22), (2, 20)])
    right = polygon([(23, 5), (13, 7), (13, 22), (23, 20)])
    if filled:
        c.paint(union(left, right), BLACK)
    else:
        c.paint(polyline([(2, 5), (12, 7), (12, 22), (2, 20), (2, 5)], 1.8), BLACK)
        c.paint(polyline([(23, 5), (13, 7), (13, 22), (23, 20), (23, 5)], 1.8), BLACK)
        c.paint(union(segment(5, 10, 9.5, 11, 1.3), segment(15.5, 11, 20, 10, 1.3)), BLACK)
    return c


def tab_mine(filled):  # 我的 / 我的-选中: a person
    c = Canvas(25, 25)
    head = circle(12.5, 8, 5)
    shoulders = minus(ellipse(12.5, 23.5, 10, 8.5), rect(0, 23, 25, 5))
    if filled:
        c.paint(union(head, shoulders), BLACK)
    else:
        c.paint(ring(12.5, 8, 5, 1.8), BLACK)
        c.paint(minus(shoulders, minus(ellipse(12.5, 23.5, 8.2, 6.7), rect(0, 23, 25, 5))), BLACK)
        c.paint(rect(2.5, 21.3, 20, 1.8), BLACK)
    return c


def nav_title():  # title: the coloured navigation-bar picture (stretched between 100-point caps)
    c = Canvas(375, 64, samples=1)
    c.paint(rect(0, 0, 375, 64), horizontal(hexcolor('FF6A4D'), RED2, 0, 375))
    return c


def check(selected):  # 选中-1 / 未选中: the language marks
    c = Canvas(18, 18)
    if selected:
        c.paint(circle(9, 9, 9), RED)
        c.paint(polyline([(4.5, 9.5), (7.8, 12.5), (13.5, 6)], 1.8), WHITE)
    else:
        c.paint(ring(9, 9, 9, 1.2), hexcolor('CCCCCC'))
    return c


def back():  # 返回: the back chevron of every screen's bar
    c = Canvas(22, 22)
    c.paint(polyline([(14, 3.5), (6.5, 11), (14, 18.5)], 2.2), DARK)
    return c


PICTURES = {
    '背景': header,
    '背景-浮层': card,
    'bg_login': login_background,
    'logoVelmar': logo,
    '账号': account,
    '密码': password,
    '眼睛': lambda: eye(False),
    '眼睛-打开': lambda: eye(True),
    '登录按钮': login_button,
    '微信登录': lambda: wechat(False),
    '微信登录-点击': lambda: wechat(True),
    'btn_last': code_button,
    '首页': lambda: tab_home(False),
    '首页-选中': lambda: tab_home(True),
    '学习中心-默认': lambda: tab_learning(False),
    '学习中心-选中': lambda: tab_learning(True),
    '我的': lambda: tab_mine(False),
    '我的-选中': lambda: tab_mine(True),
    'title': nav_title,
    '选中-1': lambda: check(True),
    '未选中': lambda: check(False),
    '返回': back,
}


# ---- The rooms' pictures (class row and class forms) ----------------------------------------

def room_avatar():  # 头像: the class picture until the real one arrives: a grey person on a pale tile
    c = Canvas(90, 90, background=hexcolor('eeeeee'))
    c.paint(union(circle(45, 33, 15), minus(ellipse(45, 86, 30, 26), rect(0, 84, 90, 10))), hexcolor('c9c9c9'))
    return c


def room_lock(locked):  # 加密 / 未加密: a closed red padlock, or an open grey one
    c = Canvas(16, 16)
    color = hexcolor('cd3131') if locked else hexcolor('bbbbbb')
    if locked:
        c.paint(minus(ring(8, 6.5, 4, 1.5), rect(0, 6.5, 16, 10)), color)
        c.paint(union(segment(4, 6.5, 4, 8, 1.5), segment(12, 6.5, 12, 8, 1.5)), color)
    else:
        c.paint(minus(ring(10, 5, 3.3, 1.4), rect(0, 5, 16, 11)), color)
        c.paint(segment(13.3, 5, 13.3, 7, 1.4), color)
    c.paint(minus(rounded(2.5, 7.5, 11, 7.5, 1.5), rect(7.3, 9.5, 1.4, 3)), color)
    return c


def disclosure():  # 进入: the grey chevron at the right end of the class forms' time rows
    c = Canvas(10, 16)
    c.paint(polyline([(2.5, 2.5), (7.5, 8), (2.5, 13.5)], 1.6), hexcolor('c9c9c9'))
    return c


PICTURES.update({
    '头像': room_avatar,
    '加密': lambda: room_lock(True),
    '未加密': lambda: room_lock(False),
    '进入': disclosure,
})

# ---- end of the rooms' pictures ---------------------------------------------------------------


# ---- Guide pages and lists ------------------------------------------------------------------
# The three guide pictures (square, as wide as the page), the lists' no-network picture and the
# edit tool bar's delete icon.

PINK = hexcolor('FFF1EE')
SOFT = hexcolor('FFD9D2')
GREEN = hexcolor('4CC38A')
BLUE = hexcolor('5B8DEF')


def guide_backdrop(c):
    c.paint(rect(0, 0, 375, 375), WHITE)
    c.paint(circle(187.5, 200, 150), vertical(PINK, hexcolor('FFE3DD'), 50, 350), (37, 50, 338, 350))
    for cx, cy, r, a in ((60, 70, 10, 0.5), (320, 110, 14, 0.4), (300, 320, 8, 0.5), (70, 300, 6, 0.6)):
        c.paint(circle(cx, cy, r), hexcolor('FC3A2A', a * 0.4), (cx - r, cy - r, cx + r, cy + r))


def play(c, cx, cy, r):
    c.paint(circle(cx, cy, r), RED, (cx - r, cy - r, cx + r, cy + r))
    k = r * 0.45
    c.paint(polygon([(cx - k * 0.7, cy - k), (cx - k * 0.7, cy + k), (cx + k, cy)]), WHITE,
            (cx - k, cy - k, cx + k, cy + k))


def bubble(c, x, y, w, h, color, tail_left=True):
    c.paint(rounded(x, y, w, h, h / 2), color, (x, y, x + w, y + h))
    tx = x + 14 if tail_left else x + w - 14
    c.paint(polygon([(tx - 6, y + h - 2), (tx + 6, y + h - 2), (tx - 8 if tail_left else tx + 8, y + h + 9)]),
            color, (tx - 10, y + h - 3, tx + 10, y + h + 10))
    for i in range(3):
        dx = x + w / 2 + (i - 1) * 11
        c.paint(circle(dx, y + h / 2, 2.6), WHITE, (dx - 3, y + h / 2 - 3, dx + 3, y + h / 2 + 3))


def guide_classroom():  # 引导页1: a lively classroom board with a live lesson and chat
    c = Canvas(375, 375, samples=2)
    guide_backdrop(c)
    c.paint(rounded(72, 108, 231, 150, 12), hexcolor('C81E10', 0.12), (70, 106, 306, 262))
    c.paint(rounded(67, 100, 241, 152, 12), DARK, (66, 99, 309, 253))
    c.paint(rounded(75, 108, 225, 136, 6), hexcolor('2F3A45'), (74, 107, 301, 245))
    for i, w in enumerate((120, 90, 105)):
        c.paint(rounded(92, 126 + i * 18, w, 6, 3), hexcolor('ffffff', 0.35), (90, 124 + i * 18, 94 + w, 134 + i * 18))
    play(c, 246, 196, 26)
    c.paint(rect(181, 252, 13, 26), DARK, (180, 251, 195, 279))
    c.paint(rounded(140, 276, 95, 10, 5), DARK, (139, 275, 236, 287))
    bubble(c, 28, 58, 86, 30, hexcolor('FF8A65'))
    bubble(c, 262, 46, 86, 30, GREEN, tail_left=False)
    for i, (cx, color) in enumerate(((96, BLUE), (187.5, RED), (279, hexcolor('FFB300')))):
        c.paint(circle(cx, 322, 15), color, (cx - 16, 306, cx + 16, 338))
        c.paint(circle(cx, 317, 6), WHITE, (cx - 7, 310, cx + 7, 324))
        c.paint(ellipse(cx, 333, 10, 6), WHITE, (cx - 11, 326, cx + 11, 338))
    return c


def screen(c, x, y, w, h, frame, radius):
    c.paint(rounded(x, y, w, h, radius), frame, (x - 1, y - 1, x + w + 1, y + h + 1))
    c.paint(rounded(x + 5, y + 5, w - 10, h - 10, max(1, radius - 4)), WHITE, (x + 4, y + 4, x + w - 4, y + h - 4))
    play(c, x + w / 2, y + h / 2, min(w, h) * 0.18)


def guide_devices():  # 引导页2: a laptop, a tablet and a phone showing the same lesson
    c = Canvas(375, 375, samples=2)
    guide_backdrop(c)
    screen(c, 70, 110, 200, 130, DARK, 8)
    c.paint(polygon([(50, 244), (290, 244), (300, 256), (40, 256)]), hexcolor('555555'), (39, 243, 301, 257))
    screen(c, 228, 150, 92, 124, hexcolor('444444'), 10)
    screen(c, 40, 190, 52, 96, hexcolor('444444'), 9)
    sync = minus(ring(187.5, 310, 22, 4), union(rect(183, 286, 20, 14), rect(172, 320, 20, 14)))
    c.paint(sync, RED, (164, 287, 211, 333))
    c.paint(polygon([(188, 280), (200, 288), (188, 296)]), RED, (187, 279, 201, 297))
    c.paint(polygon([(187, 324), (175, 332), (187, 340)]), RED, (174, 323, 188, 341))
    return c


def sparkle(c, cx, cy, r, color):
    c.paint(polygon([(cx, cy - r), (cx + r * 0.25, cy - r * 0.25), (cx + r, cy), (cx + r * 0.25, cy + r * 0.25),
                     (cx, cy + r), (cx - r * 0.25, cy + r * 0.25), (cx - r, cy), (cx - r * 0.25, cy - r * 0.25)]),
            color, (cx - r, cy - r, cx + r, cy + r))


def guide_beauty():  # 引导页3: a smiling face in a round mirror, a microphone and sparkles
    c = Canvas(375, 375, samples=2)
    guide_backdrop(c)
    c.paint(circle(160, 180, 92), SOFT, (67, 87, 253, 273))
    c.paint(circle(160, 180, 80), WHITE, (79, 99, 241, 261))
    c.paint(circle(160, 185, 56), hexcolor('FFE0C7'), (103, 128, 217, 242))
    c.paint(ellipse(160, 140, 60, 28), hexcolor('5A3A2E'), (99, 111, 221, 169))
    for ex in (140, 180):
        c.paint(circle(ex, 180, 5), DARK, (ex - 6, 174, ex + 6, 186))
    for ex in (128, 192):
        c.paint(ellipse(ex, 198, 9, 5), hexcolor('FF9E9E', 0.7), (ex - 10, 192, ex + 10, 204))
    c.paint(minus(circle(160, 200, 20), rect(138, 178, 44, 22)), RED, (139, 199, 181, 221))
    c.paint(rect(154, 272, 12, 32), hexcolor('C8C8C8'), (153, 271, 167, 305))
    c.paint(rounded(128, 300, 64, 10, 5), hexcolor('C8C8C8'), (127, 299, 193, 311))
    c.paint(rounded(268, 150, 36, 62, 18), RED, (267, 149, 305, 213))
    for i in range(3):
        c.paint(rect(274, 166 + i * 12, 24, 3), hexcolor('ffffff', 0.6), (273, 165 + i * 12, 299, 170 + i * 12))
    c.paint(minus(ring(286, 200, 26, 4), rect(250, 160, 72, 42)), DARK, (259, 199, 313, 227))
    c.paint(rect(284, 226, 4, 22), DARK, (283, 225, 289, 249))
    c.paint(rounded(270, 246, 32, 5, 2.5), DARK, (269, 245, 303, 252))
    sparkle(c, 260, 96, 14, hexcolor('FFB300'))
    sparkle(c, 70, 120, 10, RED)
    sparkle(c, 300, 290, 9, hexcolor('FF8A65'))
    return c


def error_page():  # ic_error_page: a grey cloud crossed out (no network), room below for the text
    c = Canvas(120, 104, samples=2)
    grey = hexcolor('C5C6CE')
    c.paint(union(circle(38, 52, 20), circle(62, 40, 27), circle(84, 57, 16), rounded(20, 52, 80, 25, 12.5)), grey,
            (16, 12, 102, 80))
    c.paint(union(segment(51, 46, 69, 64, 5), segment(69, 46, 51, 64, 5)), WHITE, (47, 42, 73, 68))
    c.paint(segment(40, 88, 80, 88, 3), hexcolor('C5C6CE', 0.6), (37, 85, 83, 91))
    return c


def delete_icon():  # icon_delete: the edit bar's white bin
    c = Canvas(22, 22)
    c.paint(rounded(3, 4.5, 16, 2.2, 1.1), WHITE)
    c.paint(rounded(8, 2, 6, 3, 1.2), WHITE)
    c.paint(minus(polygon([(5, 7.5), (17, 7.5), (15.8, 20), (6.2, 20)]),
                  polygon([(6.8, 9), (15.2, 9), (14.3, 18.5), (7.7, 18.5)])), WHITE)
    for x in (9.3, 11, 12.7):
        c.paint(segment(x, 10.5, x, 17, 1.1), WHITE)
    return c


PICTURES.update({
    '引导页1': guide_classroom,
    '引导页2': guide_devices,
    '引导页3': guide_beauty,
    'ic_error_page': error_page,
    'icon_delete': delete_icon,
})


# ---- Registration and forgotten password ----------------------------------------------------
# The code button's three pictures (120 × 58: a 44-point box with a clear margin, so it lines up
# with the 44-point fields beside it) and the forms' main button (a wide red capsule with its
# shadow; the button draws the title).

def sms_code_button(fill):  # 验证码按钮-红 / 验证码按钮-红-点击 / 验证码按钮-灰
    c = Canvas(120, 58, samples=2)
    c.paint(rounded(1, 7, 118, 44, 4), hexcolor(fill))
    return c


def register_button():  # 注册按钮: the red capsule of "注 册" and "完 成"
    c = Canvas(355, 64, samples=2)
    c.paint(rounded(6, 14, 343, 44, 22), hexcolor('CD3131', 0.25), (0, 10, 355, 64))
    c.paint(rounded(4, 8, 347, 44, 22), horizontal(hexcolor('FF6A4D'), RED, 4, 351), (0, 6, 355, 56))
    return c


PICTURES.update({
    '验证码按钮-红': lambda: sms_code_button('E8453C'),
    '验证码按钮-红-点击': lambda: sms_code_button('C8332B'),
    '验证码按钮-灰': lambda: sms_code_button('D8D8D8'),
    '注册按钮': register_button,
})
# ---- end of registration and forgotten password ---------------------------------------------


# ---- Home and courses: sharing, the course page's bar, the home-page row ----------------------

WX_GREEN = hexcolor('07C160')
QQ_BLUE = hexcolor('12B7F5')
MOMENTS = hexcolor('FF8A00')


def share_glyph(c, ox, oy, size, color):
    """Three joined dots (the share mark) inside a size × size box at (ox, oy)."""
    k = size / 22
    pts = [(ox + 16 * k, oy + 5 * k), (ox + 6 * k, oy + 11 * k), (ox + 16 * k, oy + 17 * k)]
    c.paint(union(segment(pts[0][0], pts[0][1], pts[1][0], pts[1][1], 1.6 * k),
                  segment(pts[1][0], pts[1][1], pts[2][0], pts[2][1], 1.6 * k)), color)
    for x, y in pts:
        c.paint(circle(x, y, 3 * k), color)


def nav_share():  # 分享-导航: the course page's share button, a dark share mark
    c = Canvas(22, 22)
    share_glyph(c, 0, 0, 22, DARK)
    return c


def wechat_mark(c, cx, cy, r, disc):
    """WeChat's two chat bubbles on a disc of colour `disc`, centred at (cx, cy), radius r."""
    k = r / 21
    c.paint(circle(cx, cy, r), disc)
    c.paint(union(ellipse(cx - 4 * k, cy - 3 * k, 10 * k, 8 * k),
                  polygon([(cx - 10 * k, cy + 2 * k), (cx - 11 * k, cy + 8 * k), (cx - 5 * k, cy + 4 * k)])), WHITE)
    c.paint(union(ellipse(cx + 5 * k, cy + 4 * k, 8.5 * k, 7 * k),
                  polygon([(cx + 9 * k, cy + 8 * k), (cx + 12 * k, cy + 13 * k), (cx + 6 * k, cy + 10 * k)])), WHITE)
    for x, y in ((-7.5, -4.5), (-0.5, -4.5)):
        c.paint(circle(cx + x * k, cy + y * k, 1.4 * k), disc)
    for x, y in ((2.5, 3), (7.5, 3)):
        c.paint(circle(cx + x * k, cy + y * k, 1.2 * k), disc)


def moments_mark(c, cx, cy, r):
    """The Moments shutter: six coloured blades around a white centre."""
    colors = ['FF5A5F', 'FFB400', '34C759', '00B2FF', '7B61FF', 'FF7AB6']
    c.paint(circle(cx, cy, r), WHITE)
    for i, col in enumerate(colors):
        a0 = math.radians(i * 60)
        a1 = math.radians(i * 60 + 75)
        pts = [(cx, cy), (cx + r * 0.92 * math.cos(a0), cy + r * 0.92 * math.sin(a0)),
               (cx + r * 0.92 * math.cos(a1), cy + r * 0.92 * math.sin(a1))]
        c.paint(polygon(pts), hexcolor(col))
    c.paint(circle(cx, cy, r * 0.38), WHITE)


def qq_mark(c, cx, cy, r):
    """QQ's penguin, plainly: a white body with black head on a blue disc."""
    c.paint(circle(cx, cy, r), QQ_BLUE)
    k = r / 25
    c.paint(ellipse(cx, cy + 3 * k, 10 * k, 13 * k), WHITE)
    c.paint(ellipse(cx, cy - 7 * k, 8 * k, 7.5 * k), BLACK)
    c.paint(union(circle(cx - 3 * k, cy - 8 * k, 1.8 * k), circle(cx + 3 * k, cy - 8 * k, 1.8 * k)), WHITE)
    c.paint(ellipse(cx, cy - 3.5 * k, 3.5 * k, 1.6 * k), hexcolor('FFB400'))
    c.paint(rect(cx - 10 * k, cy + 1 * k, 20 * k, 3 * k), RED)


def share_qq():  # 分享-QQ: the poster screen's QQ target
    c = Canvas(50, 50)
    qq_mark(c, 25, 25, 25)
    return c


def share_wechat_poster():  # 分享-微信: the poster screen's WeChat-chat target
    c = Canvas(50, 50)
    wechat_mark(c, 25, 25, 25, WX_GREEN)
    return c


def share_moments_poster():  # 分享-朋友圈: the poster screen's Moments target
    c = Canvas(50, 50)
    moments_mark(c, 25, 25, 25)
    return c


def sheet_wechat():  # 微信-1: the share sheet's WeChat-chat button
    c = Canvas(50, 50)
    wechat_mark(c, 25, 25, 25, WX_GREEN)
    return c


def sheet_moments():  # 朋友圈-1: the share sheet's Moments button, on a light disc
    c = Canvas(50, 50)
    c.paint(circle(25, 25, 25), hexcolor('F2F2F2'))
    moments_mark(c, 25, 25, 19)
    return c


def app_logo():  # icon_logo: the app's own picture (a share's thumbnail without an image)
    c = Canvas(60, 60)
    c.paint(rounded(0, 0, 60, 60, 13), RED)
    c.paint(polygon([(23, 17), (23, 43), (44, 30)]), WHITE)
    return c


def org_placeholder():  # 机构占位图: a home page's picture until its own arrives: a grey building
    c = Canvas(70, 70)
    c.paint(rect(0, 0, 70, 70), hexcolor('EEEEEE'))
    grey = hexcolor('C5C6CE')
    c.paint(polygon([(14, 28), (35, 14), (56, 28)]), grey)
    c.paint(rect(16, 30, 38, 24), grey)
    for x in (21, 31, 41):
        c.paint(rect(x, 34, 6, 16), hexcolor('EEEEEE'))
    c.paint(rect(12, 54, 46, 4), grey)
    return c


def tool_share():  # 分享53: the chapter row's tool pop-up, share
    c = Canvas(36, 36)
    c.paint(circle(18, 18, 18), hexcolor('cd3131'))
    share_glyph(c, 7, 7, 22, WHITE)
    return c


def tool_close():  # 关闭53: the chapter row's tool pop-up, close
    c = Canvas(36, 36)
    c.paint(circle(18, 18, 18), hexcolor('999999'))
    c.paint(union(segment(12, 12, 24, 24, 2.4), segment(24, 12, 12, 24, 2.4)), WHITE)
    return c


PICTURES.update({
    '分享-导航': nav_share,
    '分享-QQ': share_qq,
    '分享-微信': share_wechat_poster,
    '分享-朋友圈': share_moments_poster,
    '微信-1': sheet_wechat,
    '朋友圈-1': sheet_moments,
    'icon_logo': app_logo,
    '机构占位图': org_placeholder,
    '分享53': tool_share,
    '关闭53': tool_close,
})

# ---- end of home and courses ----------------------------------------------------------------

# ---- Settings: the update prompt ------------------------------------------------------------
# The prompt's card (280 × 330: a red band with a rocket over a white page, where the header and
# the release notes go), its update button (a red capsule with an up arrow and "UPDATE") and the
# close button below the card (a white ring with a cross).

PROMPT_LETTERS = {
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'P': ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    'D': ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
}
LETTERS.update(PROMPT_LETTERS)


def update_card():  # Group: the prompt's card
    c = Canvas(280, 330, samples=2)
    c.paint(rounded(0, 0, 280, 330, 10), WHITE)
    c.paint(minus(rounded(0, 0, 280, 120, 10), rect(0, 110, 280, 10)), vertical(hexcolor('FF6A4D'), RED, 0, 110))
    c.paint(ellipse(140, 122, 150, 14), WHITE, (0, 100, 280, 140))
    for (x, y, r) in ((40, 30, 2), (236, 24, 2.5), (212, 80, 1.5), (64, 86, 1.8), (100, 18, 1.2)):
        c.paint(circle(x, y, r), hexcolor('ffffff', 0.85))
    # The rocket, leaning right, with its flame.
    c.paint(polygon([(126, 96), (140, 106), (154, 96), (140, 116)]), hexcolor('FFC24B'))
    c.paint(polygon([(128, 62), (116, 92), (130, 84)]), hexcolor('CD3131'))
    c.paint(polygon([(152, 62), (164, 92), (150, 84)]), hexcolor('CD3131'))
    c.paint(ellipse(140, 60, 15, 36), WHITE)
    c.paint(circle(140, 52, 6.5), hexcolor('5B8DEF'))
    c.paint(ring(140, 52, 6.5, 1.5), hexcolor('CD3131'))
    return c


def update_button():  # updateBtn: the prompt's update button
    c = Canvas(130, 44, samples=2)
    c.paint(rounded(8, 6, 114, 32, 16), horizontal(hexcolor('FF6A4D'), RED, 8, 122))
    c.paint(polyline([(27, 28), (27, 15)], 2.2), WHITE)
    c.paint(polyline([(22, 20), (27, 15), (32, 20)], 2.2), WHITE)
    c.paint(word('UPDATE', 40, 15.5, 2), WHITE)
    return c


def close_button():  # 关闭: the close button under the prompt
    c = Canvas(36, 36)
    c.paint(ring(18, 18, 17, 1.8), WHITE)
    c.paint(polyline([(12, 12), (24, 24)], 2), WHITE)
    c.paint(polyline([(24, 12), (12, 24)], 2), WHITE)
    return c


PICTURES.update({
    'Group': update_card,
    'updateBtn': update_button,
    '关闭': close_button,
})
# ---- end of settings: the update prompt -----------------------------------------------------


# ---- Rooms, part 2: the home tab's bar, row tools and empty page ------------------------------

def create_class():  # 创建课堂: the home tab's create button, a white plus in a white ring
    c = Canvas(22, 22)
    c.paint(ring(11, 11, 10, 1.6), WHITE)
    c.paint(union(segment(11, 6, 11, 16, 1.8), segment(6, 11, 16, 11, 1.8)), WHITE)
    return c


def search_home():  # 搜索home: the search button's grey magnifier
    c = Canvas(14, 14)
    grey = hexcolor('999999')
    c.paint(ring(6, 6, 4.6, 1.4), grey)
    c.paint(segment(9.4, 9.4, 13, 13, 1.6), grey)
    return c


def tool_edit():  # 编辑53: the class row's tool pop-up, edit (a pencil)
    c = Canvas(36, 36)
    c.paint(circle(18, 18, 18), hexcolor('3691e3'))
    c.paint(segment(12, 24, 23, 13, 4), WHITE)
    c.paint(polygon([(10, 26), (11, 21), (15, 25)]), WHITE)
    return c


def tool_delete():  # 删除53: the class row's tool pop-up, delete (a bin)
    c = Canvas(36, 36)
    c.paint(circle(18, 18, 18), hexcolor('f5a623'))
    c.paint(rect(11, 11, 14, 2), WHITE)
    c.paint(rect(16, 9, 4, 2), WHITE)
    c.paint(polygon([(12.5, 14), (23.5, 14), (22.5, 27), (13.5, 27)]), WHITE)
    for x in (15.5, 18, 20.5):
        c.paint(segment(x, 16.5, x, 24.5, 0.9), hexcolor('f5a623'))
    return c


def empty_classes():  # 缺省界面: the home tab without classes, an empty desk with a blackboard
    c = Canvas(120, 100, samples=2)
    grey = hexcolor('C5C6CE')
    c.paint(rounded(22, 10, 76, 48, 4), grey, (20, 8, 100, 60))
    c.paint(rounded(27, 15, 66, 38, 2), hexcolor('EEEEEE'), (25, 13, 95, 55))
    c.paint(segment(34, 27, 62, 27, 2.2), grey, (31, 24, 65, 30))
    c.paint(segment(34, 36, 54, 36, 2.2), grey, (31, 33, 57, 39))
    c.paint(rect(14, 70, 92, 5), grey)
    c.paint(union(rect(22, 75, 4, 18), rect(94, 75, 4, 18)), grey)
    return c


def reload_button():  # 重新加载: the empty page's reload button, a red outlined capsule with an arrow
    c = Canvas(120, 36, samples=2)
    red = hexcolor('cd3131')
    c.paint(rounded(1, 1, 118, 34, 17), red)
    c.paint(rounded(2.5, 2.5, 115, 31, 15.5), WHITE, (0, 0, 120, 36))
    c.paint(ring(60, 18, 8, 2.2), red, (48, 6, 72, 30))
    c.paint(rect(60, 6, 14, 12), WHITE)
    c.paint(polygon([(66, 6), (72, 12), (64, 14)]), red)
    return c


PICTURES.update({
    '创建课堂': create_class,
    '搜索home': search_home,
    '编辑53': tool_edit,
    '删除53': tool_delete,
    '缺省界面': empty_classes,
    '重新加载': reload_button,
})

# ---- end of rooms, part 2 ---------------------------------------------------------------------

# ---- Home and courses, part 2 -----------------------------------------------------------------
# The course rows' cover placeholder and signed-up mark, the recommendation overlay's icon and
# close button.

def course_cover_placeholder():  # 预加载: a course cover until its own arrives: a pale play tile
    c = Canvas(120, 75)
    c.paint(rect(0, 0, 120, 75), hexcolor('EEEEEE'))
    c.paint(circle(60, 37.5, 17), hexcolor('D6D6D6'))
    c.paint(polygon([(54, 28), (54, 47), (70, 37.5)]), hexcolor('EEEEEE'))
    return c


def signed_up_mark():  # 已报名: a red disc with a white tick before the signed-up label
    c = Canvas(14, 14)
    c.paint(circle(7, 7, 7), hexcolor('cd3131'))
    c.paint(polyline([(3.8, 7.2), (6.2, 9.6), (10.4, 4.6)], 1.6), WHITE)
    return c


def recommend_icon():  # 推荐54: the recommendation header's icon: a red star on a pale disc
    c = Canvas(24, 24)
    c.paint(circle(12, 12, 12), hexcolor('FDECEC'))
    points = []
    for i in range(10):
        r = 8 if i % 2 == 0 else 3.4
        a = -math.pi / 2 + i * math.pi / 5
        points.append((12 + r * math.cos(a), 12.6 + r * math.sin(a)))
    c.paint(polygon(points), hexcolor('cd3131'))
    return c


def overlay_close():  # 移动端关闭: the recommendation header's grey cross
    c = Canvas(38, 38)
    c.paint(union(segment(13, 13, 25, 25, 1.8), segment(25, 13, 13, 25, 1.8)), hexcolor('999999'))
    return c


PICTURES.update({
    '预加载': course_cover_placeholder,
    '已报名': signed_up_mark,
    '推荐54': recommend_icon,
    '移动端关闭': overlay_close,
})

# ---- end of home and courses, part 2 ----------------------------------------------------------

# ---- Rooms, part 3: recordings list and player ------------------------------------------------
# The list's row share button and empty page, the app icon (a recording share's thumbnail) and
# the player's bars, buttons, slider thumb, rate dot and watermark.

REC_RED = hexcolor('cd3131')


def rec_row_share():  # 分享-列表: a recording row's share button, a grey share mark
    c = Canvas(22, 22)
    share_glyph(c, 0, 0, 22, hexcolor('999999'))
    return c


def rec_empty():  # 录制视频-缺省: the list without recordings, a grey film frame with a play mark
    c = Canvas(120, 100, samples=2)
    grey = hexcolor('C5C6CE')
    c.paint(rounded(20, 18, 80, 60, 6), grey, (18, 16, 102, 80))
    c.paint(rounded(26, 24, 68, 48, 3), hexcolor('EEEEEE'), (24, 22, 96, 74))
    for x in (22, 96):
        for y in (24, 36, 48, 60):
            c.paint(rect(x, y, 2.5, 6), hexcolor('EEEEEE'))
    c.paint(polygon([(52, 36), (52, 60), (72, 48)]), grey, (50, 34, 74, 62))
    return c


def app_icon():  # AppIcon: the app's icon, a white play mark on the house red
    c = Canvas(60, 60, samples=2)
    c.paint(rounded(0, 0, 60, 60, 13), REC_RED)
    c.paint(polygon([(23, 17), (23, 43), (44, 30)]), WHITE, (21, 15, 46, 45))
    return c


def rec_bar(height, dark_at_top):
    c = Canvas(8, height, samples=1)
    def shade(x, y):
        t = y / height
        return (0, 0, 0, 0.6 * ((1 - t) if dark_at_top else t))
    c.paint(rect(0, 0, 8, height), shade)
    return c


def rec_top_bar():  # 上2: the player's top bar, black fading downwards
    return rec_bar(64, True)


def rec_bottom_bar():  # 下: the player's bottom bar, black fading upwards
    return rec_bar(44, False)


def rec_close():  # 播放器返回: the player's close button, a white back chevron
    c = Canvas(44, 44)
    c.paint(union(segment(25, 13, 17, 22, 2.4), segment(17, 22, 25, 31, 2.4)), WHITE, (12, 8, 30, 36))
    return c


def rec_play():  # 播放: the play button while not playing, a white triangle
    c = Canvas(44, 44)
    c.paint(polygon([(16, 13), (16, 31), (31, 22)]), WHITE, (14, 11, 33, 33))
    return c


def rec_pause():  # 暂停: the play button while playing, two white bars
    c = Canvas(44, 44)
    c.paint(union(rect(15, 13, 4.5, 18), rect(24.5, 13, 4.5, 18)), WHITE, (13, 11, 31, 33))
    return c


def rec_thumb():  # playRectangle: the progress slider's thumb, a white rounded bar
    c = Canvas(8, 18)
    c.paint(rounded(1, 1, 6, 16, 2), WHITE)
    return c


def rec_rate_dot():  # playrateRedPoint: the dot under the selected playback rate
    c = Canvas(6, 6)
    c.paint(circle(3, 3, 2.5), REC_RED)
    return c


def rec_watermark():  # 水印: the full variant's watermark, a translucent play badge with a bar
    c = Canvas(91, 29, samples=2)
    c.paint(rounded(0, 0, 91, 29, 6), (1, 1, 1, 0.25))
    c.paint(circle(14.5, 14.5, 9), (1, 1, 1, 0.8), (4, 4, 25, 25))
    c.paint(polygon([(11.5, 9.5), (11.5, 19.5), (19.5, 14.5)]), REC_RED, (10, 8, 21, 21))
    c.paint(rounded(30, 9, 52, 4, 2), (1, 1, 1, 0.8))
    c.paint(rounded(30, 16, 36, 4, 2), (1, 1, 1, 0.6))
    return c


PICTURES.update({
    '分享-列表': rec_row_share,
    '录制视频-缺省': rec_empty,
    'AppIcon': app_icon,
    '上2': rec_top_bar,
    '下': rec_bottom_bar,
    '播放器返回': rec_close,
    '播放': rec_play,
    '暂停': rec_pause,
    'playRectangle': rec_thumb,
    'playrateRedPoint': rec_rate_dot,
    '水印': rec_watermark,
})

# ---- end of rooms, part 3 ---------------------------------------------------------------------


# ---- Home and courses, part 3: the search screen, its history and the learning centre ----------

def srch_qr_marks(c, x, y, size, color):  # a QR code's three corner marks and a few modules
    m = size / 7.0
    for (ox, oy) in ((0, 0), (4, 0), (0, 4)):
        c.paint(minus(rect(x + ox * m, y + oy * m, 3 * m, 3 * m), rect(x + (ox + 0.6) * m, y + (oy + 0.6) * m, 1.8 * m, 1.8 * m)),
                color, (x + ox * m, y + oy * m, x + (ox + 3) * m, y + (oy + 3) * m))
        c.paint(rect(x + (ox + 1) * m, y + (oy + 1) * m, m, m), color)
    for (ox, oy) in ((4, 4), (5.5, 5.5), (4, 6), (6, 4), (5, 4.8)):
        c.paint(rect(x + ox * m, y + oy * m, 0.9 * m, 0.9 * m), color)


def srch_qr_button():  # 二维码: the learning centre's QR button, white marks on the bar
    c = Canvas(20, 20)
    srch_qr_marks(c, 1, 1, 18, WHITE)
    return c


def srch_bin():  # svg垃圾筒: the history's clear button, a grey bin
    c = Canvas(36, 36)
    grey = hexcolor('999999')
    c.paint(rect(11, 11, 14, 1.6), grey)
    c.paint(rect(15.5, 9, 5, 2), grey)
    c.paint(minus(polygon([(12.5, 13.5), (23.5, 13.5), (22.5, 26), (13.5, 26)]),
                  polygon([(14, 15), (22, 15), (21.2, 24.5), (14.8, 24.5)])), grey)
    for x in (16.5, 19.5):
        c.paint(segment(x, 16.5, x, 23, 1.1), grey)
    return c


def srch_empty():  # 缺省图暂无数据: no search results, a magnifier over an empty sheet
    c = Canvas(120, 100, samples=2)
    grey = hexcolor('C5C6CE')
    c.paint(rounded(30, 12, 52, 66, 4), grey, (28, 10, 84, 80))
    c.paint(rounded(34, 16, 44, 58, 2), hexcolor('F2F2F4'), (32, 14, 80, 76))
    for y in (28, 38, 48):
        c.paint(segment(41, y, 70, y, 2.4), grey, (38, y - 3, 73, y + 3))
    c.paint(circle(78, 60, 15), hexcolor('F8F8F8'), (62, 44, 94, 76))
    c.paint(ring(78, 60, 15, 4), hexcolor('999999'), (62, 44, 94, 76))
    c.paint(segment(89, 71, 101, 83, 6), hexcolor('999999'), (85, 67, 105, 87))
    return c


def srch_bar_picture(width):  # 搜索框_export / 搜索框-ipad: the bar's search field as the overlay repeats it
    def draw():
        c = Canvas(width, 74, samples=2)
        c.paint(rounded(4, 20, width - 8, 34, 4), WHITE, (2, 18, width - 2, 56))
        c.paint(ring(20, 37, 6, 1.6), hexcolor('999999'), (12, 29, 28, 45))
        c.paint(segment(24.5, 41.5, 29, 46, 1.8), hexcolor('999999'), (22, 39, 31, 48))
        c.paint(minus(rounded(0, 16, width, 42, 6), rounded(2, 18, width - 4, 38, 5)), (1, 1, 1, 0.9), (0, 14, width, 60))
        return c
    return draw


def srch_scan_picture():  # 扫码添加: a phone scanning a QR code
    c = Canvas(160, 160, samples=2)
    c.paint(rounded(0, 0, 160, 160, 12), WHITE, (0, 0, 160, 160))
    srch_qr_marks(c, 30, 30, 100, hexcolor('333333'))
    c.paint(segment(20, 80, 140, 80, 3), hexcolor('FC3A2A'), (16, 76, 144, 84))
    return c


def srch_arrow(width, height):  # ios箭头 / pad箭头: a dashed white arrow from the QR button down-left
    def draw():
        c = Canvas(width, height, samples=2)
        x0, y0, x1, y1 = width - 12, 4, 6, height - 6
        steps = 9
        for i in range(steps):
            if i % 2:
                continue
            t0, t1 = i / steps, (i + 1) / steps
            c.paint(segment(x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0 ** 0.8, x0 + (x1 - x0) * t1,
                            y0 + (y1 - y0) * t1 ** 0.8, 2), WHITE)
        c.paint(polygon([(x1 - 3, y1 + 4), (x1 + 9, y1 + 1), (x1 + 1, y1 - 8)]), WHITE)
        return c
    return draw


def srch_done():  # 知道了: the overlay's done button, a white outlined capsule with a check
    c = Canvas(130, 54, samples=2)
    c.paint(minus(rounded(2, 6, 126, 42, 21), rounded(4, 8, 122, 38, 19)), WHITE, (0, 4, 130, 50))
    c.paint(polyline([(52, 27), (61, 35), (78, 19)], 4), WHITE, (48, 15, 82, 39))
    return c


def srch_search():  # 搜索: the search button of the search-and-add pair, a white magnifier
    c = Canvas(22, 22)
    c.paint(ring(9.5, 9.5, 6.5, 1.8), WHITE)
    c.paint(segment(14.3, 14.3, 19, 19, 2.2), WHITE)
    return c


PICTURES.update({
    '二维码': srch_qr_button,
    'svg垃圾筒': srch_bin,
    '缺省图暂无数据': srch_empty,
    '搜索框_export': srch_bar_picture(320),
    '搜索框-ipad': srch_bar_picture(820),
    '扫码添加': srch_scan_picture,
    'ios箭头': srch_arrow(120, 90),
    'pad箭头': srch_arrow(160, 110),
    '知道了': srch_done,
    '搜索': srch_search,
})

# ---- end of home and courses, part 3 ------------------------------------------------------------


# ---- Payments, part 1: top-up, balance history, pop-ups and the success page --------------------

def pay_history_button():  # Rectangle 3: the "余额明细" button's background, a light outlined capsule
    c = Canvas(90, 32, samples=2)
    c.paint(rounded(0, 0, 90, 32, 16), hexcolor('DDDDDD'), (0, 0, 90, 32))
    c.paint(rounded(1, 1, 88, 30, 15), WHITE, (0, 0, 90, 32))
    return c


def pay_empty():  # 缺省页: no balance history, an empty wallet with a coin
    c = Canvas(120, 100, samples=2)
    grey = hexcolor('C5C6CE')
    c.paint(rounded(18, 24, 84, 58, 8), grey, (16, 22, 104, 84))
    c.paint(rounded(22, 28, 76, 50, 6), hexcolor('F2F2F4'), (20, 26, 100, 80))
    c.paint(rounded(70, 42, 32, 20, 5), grey, (68, 40, 104, 64))
    c.paint(circle(80, 52, 4), WHITE, (74, 46, 86, 58))
    c.paint(circle(44, 18, 12), hexcolor('F5C342'), (30, 4, 58, 32))
    c.paint(ring(44, 18, 8, 1.6), hexcolor('E0A81E'), (34, 8, 54, 28))
    return c


def pay_close():  # Combined Shape: the pay sheet's close cross, grey
    c = Canvas(16, 16, samples=2)
    grey = hexcolor('999999')
    c.paint(segment(2, 2, 14, 14, 1.6), grey)
    c.paint(segment(14, 2, 2, 14, 1.6), grey)
    return c


def pay_failure_background():  # 支付背景: the failure pop-up's card, a red-topped white card with a cross
    c = Canvas(280, 232, samples=2)
    c.paint(rounded(0, 0, 280, 232, 8), WHITE, (0, 0, 280, 232))
    c.paint(rounded(0, 0, 280, 90, 8), hexcolor('FC3A2A'), (0, 0, 280, 90))
    c.paint(rect(0, 70, 280, 20), WHITE)
    c.paint(circle(140, 70, 34), WHITE, (104, 34, 176, 106))
    c.paint(circle(140, 70, 28), hexcolor('FC3A2A'), (110, 40, 170, 100))
    c.paint(segment(128, 58, 152, 82, 5), WHITE, (124, 54, 156, 86))
    c.paint(segment(152, 58, 128, 82, 5), WHITE, (124, 54, 156, 86))
    return c


def pay_button(color):  # 红色按钮 / 灰色按钮: the failure pop-up's button backgrounds
    def draw():
        c = Canvas(96, 32, samples=2)
        c.paint(rounded(0, 0, 96, 32, 16), hexcolor(color), (0, 0, 96, 32))
        return c
    return draw


def pay_done():  # 我的订单-已完成click: the success page's picture, a red circle with a check
    c = Canvas(110, 110, samples=2)
    c.paint(circle(55, 55, 52), hexcolor('FC3A2A'), (0, 0, 110, 110))
    c.paint(circle(55, 55, 44), hexcolor('FF6A5C'), (8, 8, 102, 102))
    c.paint(polyline([(33, 57), (49, 72), (78, 40)], 8), WHITE, (26, 32, 86, 80))
    return c


PICTURES.update({
    'Rectangle 3': pay_history_button,
    '缺省页': pay_empty,
    'Combined Shape': pay_close,
    '支付背景': pay_failure_background,
    '红色按钮': pay_button('FC3A2A'),
    '灰色按钮': pay_button('BBBBBB'),
    '我的订单-已完成click': pay_done,
})

# ---- end of payments, part 1 ---------------------------------------------------------------------


# ---- Rooms, part 4: the calendar list and the room cells -----------------------------------------

CAL_RED = hexcolor('cd3131')


def cal_scan():  # 扫一扫: the bar's scan button, a white frame of four corners with a line across
    c = Canvas(22, 22)
    for (x, y, dx, dy) in ((2, 2, 1, 1), (20, 2, -1, 1), (2, 20, 1, -1), (20, 20, -1, -1)):
        c.paint(segment(x, y, x + 6 * dx, y, 2), WHITE)
        c.paint(segment(x, y, x, y + 6 * dy, 2), WHITE)
    c.paint(segment(5, 11, 17, 11, 1.6), WHITE)
    return c


def cal_today():  # 查看今天: the header's back-to-today button, a red capsule
    c = Canvas(88, 34)
    c.paint(rounded(0, 0, 88, 34, 17), CAL_RED)
    return c


def cal_recordings():  # 回放4: the row's recordings button, a red ring with a play triangle
    c = Canvas(24, 24)
    c.paint(ring(12, 12, 10, 1.6), CAL_RED)
    c.paint(polygon([(9.5, 7), (17, 12), (9.5, 17)]), CAL_RED)
    return c


def cal_tick(selected):  # icon_selected / icon_not_selected: the cells' selection tick
    def draw():
        c = Canvas(20, 20)
        if selected:
            c.paint(circle(10, 10, 9), CAL_RED)
            c.paint(polyline([(5.5, 10), (8.8, 13.5), (14.5, 6.8)], 2), WHITE)
        else:
            c.paint(ring(10, 10, 8.5, 1.2), GREY)
        return c
    return draw


def cal_badge(text_color):  # img_live / img_interaction: the kind badge, a capsule with a dot
    def draw():
        c = Canvas(36, 16)
        c.paint(rounded(0, 0, 36, 16, 8), text_color)
        c.paint(circle(8, 8, 3), WHITE)
        c.paint(rect(14, 6.5, 16, 3), WHITE)
        return c
    return draw


def cal_encryption():  # img_encryption: the inline lock of a password room, 27 × 17
    c = Canvas(27, 17)
    c.paint(rounded(0, 0, 27, 17, 3), hexcolor('f5a623'))
    c.paint(rounded(9, 7.5, 9, 7, 1.5), WHITE)
    c.paint(minus(rounded(10.5, 2.5, 6, 8, 3), rounded(12, 4, 3, 6, 1.5)), WHITE)
    return c


def cal_photo():  # img_photo: the room picture's placeholder, a grey mountain in a frame
    c = Canvas(60, 60)
    c.paint(rect(0, 0, 60, 60), hexcolor('eeeeee'))
    c.paint(polygon([(8, 48), (24, 26), (34, 38), (42, 30), (54, 48)]), hexcolor('cccccc'))
    c.paint(circle(44, 16, 5), hexcolor('cccccc'))
    return c


PICTURES.update({
    '扫一扫': cal_scan,
    '查看今天': cal_today,
    '回放4': cal_recordings,
    'icon_selected': cal_tick(True),
    'icon_not_selected': cal_tick(False),
    'img_live': cal_badge(CAL_RED),
    'img_interaction': cal_badge(hexcolor('5B8DEF')),
    'img_encryption': cal_encryption,
    'img_photo': cal_photo,
})

# ---- end of rooms, part 4 -------------------------------------------------------------------------


def write_pictures(pictures):
    """Writes each picture as <name>@2x.png into the folder named on the command line, or into
    the project's resources/."""
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', '..', 'resources')
    for name, draw in pictures.items():
        path = os.path.join(out, name + '@2x.png')
        draw().write(path)
        print(path)


def main():
    write_pictures(PICTURES)


if __name__ == '__main__':
    main()
