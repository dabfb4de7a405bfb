#!/usr/bin/env python3
"""Draws the artwork of the family chat window with ImageMagick.

Run from anywhere: python3 family/chat/art/make_chat_art.py. Writes into
resources/ClientRes/FamilyGroup: the tool-bar icons, the row icons, the unread bubble, the
timed-send button strips (four frames: normal, hot, pushed, disabled), the scroll bar pieces and
"family_group.ico".
Small icons are drawn four times larger and scaled down for smooth edges.
"""
import os
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
OUT = os.path.join(ROOT, 'resources', 'ClientRes', 'FamilyGroup')
CONVERT = '/usr/bin/convert'   # ImageMagick itself
FONT = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'

BROWN = '#6B3322'
GOLD = '#E8A21A'
BLUE = '#2F7FD8'
GREY = '#6B7785'
INK = '#5B3512'

SPEAKER = ['-fill', GREY, '-stroke', 'none', '-draw', 'polygon 8,24 20,24 34,10 34,54 20,40 8,40']
ICONS = {
    # tool bar, 20 x 20
    'ZQChat/icon_Sound.png': (20, SPEAKER + ['-fill', 'none', '-stroke', BLUE, '-strokewidth', '5',
                                             '-draw', 'arc 30,18 46,46 -60,60', '-draw', 'arc 30,8 58,56 -55,55']),
    'ZQChat/icon_NoSound.png': (20, SPEAKER + ['-stroke', '#D04545', '-strokewidth', '6',
                                               '-draw', 'line 40,22 56,42', '-draw', 'line 56,22 40,42']),
    'ZQChat/icon_face.png': (20, ['-fill', '#FFD43B', '-stroke', GOLD, '-strokewidth', '4', '-draw', 'circle 32,32 32,5',
                                  '-fill', INK, '-stroke', 'none', '-draw', 'ellipse 23,26 4,6 0,360',
                                  '-draw', 'ellipse 41,26 4,6 0,360', '-fill', 'none', '-stroke', INK,
                                  '-strokewidth', '4', '-draw', 'arc 18,26 46,48 20,160']),
    'ZQChat/icon_screenshot.png': (20, ['-fill', 'none', '-stroke', GREY, '-strokewidth', '5',
                                        '-draw', 'line 16,4 16,48', '-draw', 'line 4,16 48,16',
                                        '-stroke', BLUE, '-draw', 'line 48,16 48,60', '-draw', 'line 16,48 60,48',
                                        '-fill', '#2F7FD840', '-stroke', 'none', '-draw', 'rectangle 18,18 46,46']),
    'ZQChat/icon_arrow_down.png': (12, ['-fill', 'white', '-stroke', 'none', '-draw', 'polygon 12,22 52,22 32,46']),
    # rows and member list, 16 x 16
    'icon_groupSmall.png': (16, ['-fill', '#F2B33D', '-stroke', BROWN, '-strokewidth', '3',
                                 '-draw', 'polygon 32,4 58,16 58,36 32,60 6,36 6,16',
                                 '-fill', BROWN, '-stroke', 'none', '-draw', 'circle 22,28 22,22',
                                 '-draw', 'circle 42,28 42,22', '-draw', 'circle 32,22 32,15',
                                 '-draw', 'ellipse 32,46 16,9 180,360']),
    'ZQChat/icon_zuzhang.png': (16, ['-fill', '#FFC83D', '-stroke', '#B8740F', '-strokewidth', '3',
                                     '-draw', 'polygon 6,50 10,16 22,32 32,8 42,32 54,16 58,50',
                                     '-fill', '#E8344E', '-stroke', 'none', '-draw', 'circle 32,38 32,33',
                                     '-fill', '#B8740F', '-draw', 'rectangle 6,50 58,58']),
    'ZQChat/icon_user.png': (16, ['-fill', BLUE, '-stroke', 'none', '-draw', 'circle 32,20 32,6',
                                  '-draw', 'ellipse 32,58 24,22 180,360']),
    # the unread count's bubble and the row's close button
    'ZQChat/unread_bk.png': (18, ['-fill', '#E8344E', '-stroke', 'white', '-strokewidth', '4',
                                  '-draw', 'circle 32,32 32,4']),
    'ZQChat/btn_closeItem.png': (14, ['-fill', '#00000030', '-stroke', 'none', '-draw', 'circle 32,32 32,2',
                                      '-stroke', '#5A5A5A', '-strokewidth', '8', '-draw', 'line 20,20 44,44',
                                      '-draw', 'line 44,20 20,44']),
}


def icon(name, size, parts):
    out = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run([CONVERT, '-size', '64x64', 'xc:none'] + parts + ['-resize', f'{size}x{size}', out], check=True)


def strip(name, text, colours):
    """A 224 x 18 strip of four 56 x 18 frames with the text on a rounded button."""
    out = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        frames = []
        for i, (top, bottom, ink) in enumerate(colours):
            png = os.path.join(tmp, f'f{i}.png')
            subprocess.run([CONVERT, '-size', '224x72', f'gradient:{top}-{bottom}',
                            '(', '-size', '224x72', 'xc:none', '-fill', 'white',
                            '-draw', 'roundrectangle 0,0 223,71 14,14', ')',
                            '-compose', 'DstIn', '-composite', '-compose', 'Over',
                            '-fill', 'none', '-stroke', '#00000050', '-strokewidth', '3',
                            '-draw', 'roundrectangle 1,1 222,70 14,14',
                            '-font', FONT, '-pointsize', '44', '-fill', ink, '-stroke', 'none',
                            '-gravity', 'center', '-annotate', '+0+0', text,
                            '-resize', '56x18!', png], check=True)
            frames.append(png)
        subprocess.run([CONVERT] + frames + ['+append', out], check=True)


SCROLL_THUMBS = {'normal': '#C9B79C', 'hot': '#B59C78', 'pushed': '#9C8060'}


def scroll_bar():
    """The slim scroll bar of the chat window's edits and lists: an 8 x 40 rail and thumbs with
    round ends, drawn four times larger; the skin stretches them with 4-pixel corners."""
    def pill(name, fill, stroke):
        out = os.path.join(OUT, 'ZQChat', name)
        subprocess.run([CONVERT, '-size', '32x160', 'xc:none', '-fill', fill, '-stroke', stroke,
                        '-strokewidth', '2', '-draw', 'roundrectangle 4,2 27,157 12,12',
                        '-resize', '8x40!', 'PNG32:' + out], check=True)
    pill('scroll_rail.png', '#F6EEE2', '#EFE3D2')
    for state, colour in SCROLL_THUMBS.items():
        pill(f'scroll_thumb_{state}.png', colour, colour)


def family_ico():
    with tempfile.TemporaryDirectory() as tmp:
        sizes = []
        for s in (16, 32, 48):
            png = os.path.join(tmp, f'i{s}.png')
            subprocess.run([CONVERT, '-size', '256x256', 'xc:none',
                            '-fill', '#F2B33D', '-stroke', BROWN, '-strokewidth', '12',
                            '-draw', 'polygon 128,16 232,64 232,144 128,240 24,144 24,64',
                            '-fill', BROWN, '-stroke', 'none', '-draw', 'circle 88,112 88,88',
                            '-draw', 'circle 168,112 168,88', '-draw', 'circle 128,88 128,60',
                            '-draw', 'ellipse 128,184 64,36 180,360',
                            '-resize', f'{s}x{s}', png], check=True)
            sizes.append(png)
        subprocess.run([CONVERT] + sizes + [os.path.join(OUT, 'family_group.ico')], check=True)


def main():
    for name, (size, parts) in ICONS.items():
        icon(name, size, parts)
    strip('TimeSend/btn_OnTimeSend.png', '定时发送',
          [('#FFF3DA', '#F6D9A0', '#6B3322'), ('#FFF8EA', '#F9E3B6', '#6B3322'),
           ('#F0CF8E', '#E8BC6C', '#4A2216'), ('#EEEEEE', '#D8D8D8', '#9A9A9A')])
    strip('TimeSend/btn_cancelSend.png', '取消定时',
          [('#FFE1DA', '#F6B3A0', '#8A1C10'), ('#FFEDE8', '#F9C6B6', '#8A1C10'),
           ('#F0A08E', '#E8846C', '#5A1008'), ('#EEEEEE', '#D8D8D8', '#9A9A9A')])
    family_ico()
    scroll_bar()


if __name__ == '__main__':
    main()
