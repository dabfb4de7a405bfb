#!/usr/bin/env python3
"""Draws the artwork of the chat's faces, menus and picture bar with ImageMagick.

Run from anywhere: python3 family/ui/art/make_art.py. Writes resources/ClientRes/Face (the face
pictures and "FaceConfig.xml"; each face is a 64 x 64 GIF on a transparent ground, animated ones
loop; the picker draws them at cell size and the zoom box at their own size) and the icons under
resources/ClientRes/FamilyGroup (drawn four times larger, then scaled down for smooth edges).
"""
import os
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
OUT = os.path.join(ROOT, 'resources', 'ClientRes', 'Face')
CONVERT = '/usr/bin/convert'   # ImageMagick itself

INK = '#5B3512'
SKIN = '#FFD43B'
RIM = '#E3A21A'
MOUTH = '#9C2F1C'

def base():
    return ['-fill', SKIN, '-stroke', RIM, '-strokewidth', '2', '-draw', 'circle 32,33 32,4',
            '-stroke', 'none', '-fill', '#FFE68A', '-draw', 'ellipse 24,19 11,6 0,360']

def eyes(kind, dy=0):
    y = 27 + dy
    if kind == 'dot':
        return ['-fill', INK, '-stroke', 'none', '-draw', f'ellipse 23,{y} 3.5,5 0,360',
                '-draw', f'ellipse 41,{y} 3.5,5 0,360',
                '-fill', 'white', '-draw', f'circle 24,{y-2} 24,{y-1}', '-draw', f'circle 42,{y-2} 42,{y-1}']
    if kind == 'happy':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3',
                '-draw', f'arc 17,{y-3} 29,{y+7} 180,360', '-draw', f'arc 35,{y-3} 47,{y+7} 180,360']
    if kind == 'closed':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3',
                '-draw', f'arc 17,{y-6} 29,{y+3} 20,160', '-draw', f'arc 35,{y-6} 47,{y+3} 20,160']
    if kind == 'line':
        return ['-stroke', INK, '-strokewidth', '3', '-draw', f'line 18,{y} 28,{y}', '-draw', f'line 36,{y} 46,{y}']
    if kind == 'wink':
        return ['-fill', INK, '-stroke', 'none', '-draw', f'ellipse 23,{y} 3.5,5 0,360',
                '-fill', 'none', '-stroke', INK, '-strokewidth', '3', '-draw', f'arc 35,{y-3} 47,{y+7} 180,360']
    if kind == 'big':
        return ['-fill', 'white', '-stroke', INK, '-strokewidth', '2', '-draw', f'circle 23,{y} 23,{y+7}',
                '-draw', f'circle 41,{y} 41,{y+7}', '-fill', INK, '-stroke', 'none',
                '-draw', f'circle 23,{y+1} 23,{y+4}', '-draw', f'circle 41,{y+1} 41,{y+4}']
    if kind == 'heart':
        h = lambda cx: f"path 'M {cx},{y+6} C {cx-10},{y-1} {cx-5},{y-8} {cx},{y-3} C {cx+5},{y-8} {cx+10},{y-1} {cx},{y+6} Z'"
        return ['-fill', '#E8344E', '-stroke', '#B01C33', '-strokewidth', '1', '-draw', h(23), '-draw', h(41)]
    if kind == 'x':
        return ['-stroke', INK, '-strokewidth', '3', '-draw', f'line 19,{y-4} 27,{y+4}', '-draw', f'line 27,{y-4} 19,{y+4}',
                '-draw', f'line 37,{y-4} 45,{y+4}', '-draw', f'line 45,{y-4} 37,{y+4}']
    if kind == 'glasses':
        return ['-fill', '#1E1E24', '-stroke', '#1E1E24', '-strokewidth', '2',
                '-draw', f'roundrectangle 13,{y-6} 30,{y+5} 4,4', '-draw', f'roundrectangle 34,{y-6} 51,{y+5} 4,4',
                '-draw', f'line 30,{y-3} 34,{y-3}', '-stroke', 'none', '-fill', '#7F8CA8',
                '-draw', f'polygon 16,{y-4} 20,{y-4} 16,{y}']
    if kind == 'spiral':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '2',
                '-draw', f'circle 23,{y} 23,{y+6}', '-draw', f'circle 23,{y} 23,{y+2}',
                '-draw', f'circle 41,{y} 41,{y+6}', '-draw', f'circle 41,{y} 41,{y+2}']
    if kind == 'sad':
        return ['-fill', INK, '-stroke', 'none', '-draw', f'ellipse 23,{y+1} 3.5,4.5 0,360',
                '-draw', f'ellipse 41,{y+1} 3.5,4.5 0,360',
                '-stroke', INK, '-strokewidth', '2', '-draw', f'line 16,{y-5} 27,{y-9}', '-draw', f'line 48,{y-5} 37,{y-9}']
    if kind == 'angry':
        return ['-fill', INK, '-stroke', 'none', '-draw', f'ellipse 23,{y+2} 3.5,4 0,360',
                '-draw', f'ellipse 41,{y+2} 3.5,4 0,360',
                '-stroke', INK, '-strokewidth', '3', '-draw', f'line 16,{y-8} 28,{y-3}', '-draw', f'line 48,{y-8} 36,{y-3}']
    if kind == 'side':
        return ['-fill', 'white', '-stroke', INK, '-strokewidth', '1.5', '-draw', f'ellipse 23,{y} 6,4 0,360',
                '-draw', f'ellipse 41,{y} 6,4 0,360', '-fill', INK, '-stroke', 'none',
                '-draw', f'circle 27,{y} 27,{y+2.5}', '-draw', f'circle 45,{y} 45,{y+2.5}']
    raise ValueError(kind)

def mouth(kind, dy=0):
    y = 44 + dy
    if kind == 'smile':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3', '-draw', f'arc 19,{y-16} 45,{y+4} 30,150']
    if kind == 'grin':
        return ['-fill', MOUTH, '-stroke', INK, '-strokewidth', '2', '-draw', f"path 'M 17,{y-6} Q 32,{y+16} 47,{y-6} Z'",
                '-fill', 'white', '-stroke', 'none', '-draw', f"path 'M 20,{y-5} Q 32,{y-1} 44,{y-5} Z'"]
    if kind == 'laugh':
        return ['-fill', MOUTH, '-stroke', INK, '-strokewidth', '2', '-draw', f"path 'M 15,{y-8} Q 32,{y+20} 49,{y-8} Z'",
                '-fill', '#F27A8A', '-stroke', 'none', '-draw', f'ellipse 32,{y+5} 8,4 0,360']
    if kind == 'flat':
        return ['-stroke', INK, '-strokewidth', '3', '-draw', f'line 24,{y} 40,{y}']
    if kind == 'frown':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3', '-draw', f'arc 21,{y-1} 43,{y+11} 205,335']
    if kind == 'o':
        return ['-fill', MOUTH, '-stroke', INK, '-strokewidth', '2', '-draw', f'ellipse 32,{y+1} 5,6.5 0,360']
    if kind == 'small_o':
        return ['-fill', MOUTH, '-stroke', INK, '-strokewidth', '1.5', '-draw', f'ellipse 32,{y} 3,3.5 0,360']
    if kind == 'tongue':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3', '-draw', f'arc 19,{y-16} 45,{y+3} 30,150',
                '-fill', '#F2677C', '-stroke', '#B8364B', '-strokewidth', '1.5', '-draw', f'ellipse 36,{y+3} 5,6 0,180']
    if kind == 'kiss':
        return ['-fill', '#E8344E', '-stroke', 'none', '-draw', f'ellipse 32,{y} 4,3 0,360', '-draw', f'ellipse 32,{y+4} 4,3 0,360']
    if kind == 'wavy':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '2.5', '-draw',
                f"path 'M 21,{y} Q 24,{y-4} 27,{y} Q 30,{y+4} 33,{y} Q 36,{y-4} 39,{y} Q 42,{y+4} 45,{y}'"]
    if kind == 'smirk':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3', '-draw', f"path 'M 23,{y+1} Q 36,{y+3} 44,{y-5}'"]
    if kind == 'teeth':
        return ['-fill', 'white', '-stroke', INK, '-strokewidth', '2', '-draw', f'roundrectangle 19,{y-5} 45,{y+5} 4,4',
                '-draw', f'line 19,{y} 45,{y}', '-draw', f'line 26,{y-5} 26,{y+5}', '-draw', f'line 32,{y-5} 32,{y+5}',
                '-draw', f'line 38,{y-5} 38,{y+5}']
    if kind == 'zip':
        return ['-stroke', INK, '-strokewidth', '2.5', '-draw', f'line 20,{y} 44,{y}'] + sum(
            (['-draw', f'line {x},{y-3} {x},{y+3}'] for x in (24, 29, 34, 39)), [])
    if kind == 'pout':
        return ['-fill', 'none', '-stroke', INK, '-strokewidth', '3', '-draw', f"path 'M 24,{y+2} Q 32,{y-5} 40,{y+2}'"]
    raise ValueError(kind)

def blush():
    return ['-fill', '#FF8FA0', '-stroke', 'none', '-draw', 'ellipse 15,38 5,3 0,360', '-draw', 'ellipse 49,38 5,3 0,360']

def tear(y=34, side=17):
    return ['-fill', '#4FB6F2', '-stroke', '#2B86C8', '-strokewidth', '1',
            '-draw', f"path 'M {side},{y} Q {side-5},{y+8} {side},{y+10} Q {side+5},{y+8} {side},{y} Z'"]

def sweat():
    return ['-fill', '#8FD3FF', '-stroke', '#3C98D6', '-strokewidth', '1',
            '-draw', "path 'M 50,10 Q 44,20 50,23 Q 56,20 50,10 Z'"]

def hand():
    return ['-fill', '#FFC94A', '-stroke', RIM, '-strokewidth', '1.5', '-draw', 'roundrectangle 40,40 56,58 5,5',
            '-draw', 'line 44,40 44,46', '-draw', 'line 48,40 48,46', '-draw', 'line 52,40 52,46']

def finger():
    return ['-fill', '#FFC94A', '-stroke', RIM, '-strokewidth', '1.5', '-draw', 'roundrectangle 29,34 35,54 3,3']

def zzz(shift=0):
    return ['-fill', 'none', '-stroke', '#4A78C8', '-strokewidth', '2',
            '-draw', f"path 'M 44,{8+shift} L 52,{8+shift} L 44,{15+shift} L 52,{15+shift}'",
            '-draw', f"path 'M 53,{1+shift} L 58,{1+shift} L 53,{6+shift} L 58,{6+shift}'"]

def question():
    return ['-fill', 'none', '-stroke', '#3A6FD8', '-strokewidth', '3',
            '-draw', "path 'M 46,9 Q 46,3 52,3 Q 58,3 58,9 Q 58,13 52,15 L 52,18'",
            '-fill', '#3A6FD8', '-stroke', 'none', '-draw', 'circle 52,23 52,25']

def vein():
    return ['-fill', 'none', '-stroke', '#D8283C', '-strokewidth', '2.5',
            '-draw', 'arc 44,6 52,14 90,180', '-draw', 'arc 52,6 60,14 0,90', '-draw', 'arc 44,14 52,22 180,270',
            '-draw', 'arc 52,14 60,22 270,360']

def red_face():
    return ['-fill', '#FF7A4A', '-stroke', '#D0502A', '-strokewidth', '2', '-draw', 'circle 32,33 32,4']

def frame(parts):
    return base() + parts

# (tip, frames): frames is a list of draw lists; more than one makes an animation.
FACES = [
    ('微笑', [eyes('dot') + mouth('smile')]),
    ('大笑', [eyes('happy') + mouth('laugh'), eyes('happy', -1) + mouth('laugh', -2)]),
    ('偷笑', [eyes('closed') + mouth('smirk') + blush()]),
    ('眨眼', [eyes('dot') + mouth('smile'), eyes('wink') + mouth('smile')]),
    ('害羞', [eyes('closed') + mouth('small_o') + blush()]),
    ('色', [eyes('heart') + mouth('grin'), eyes('heart', -1) + mouth('grin')]),
    ('酷', [eyes('glasses') + mouth('smirk')]),
    ('惊讶', [eyes('big') + mouth('o')]),
    ('流泪', [eyes('sad') + mouth('frown') + tear(34), eyes('sad') + mouth('frown') + tear(40),
             eyes('sad') + mouth('frown') + tear(46)]),
    ('大哭', [eyes('closed') + mouth('laugh') + tear(32, 15) + tear(32, 49),
             eyes('closed') + mouth('laugh') + tear(40, 15) + tear(40, 49)]),
    ('生气', [eyes('angry') + mouth('frown')]),
    ('发怒', [red_face() + eyes('angry') + mouth('teeth') + vein(), eyes('angry') + mouth('teeth') + vein()]),
    ('委屈', [eyes('sad') + mouth('pout')]),
    ('难过', [eyes('sad') + mouth('frown')]),
    ('睡觉', [eyes('line') + mouth('small_o') + zzz(), eyes('line') + mouth('small_o') + zzz(3)]),
    ('打哈欠', [eyes('closed') + mouth('o')]),
    ('疑问', [eyes('side') + mouth('flat') + question()]),
    ('晕', [eyes('spiral') + mouth('wavy')]),
    ('流汗', [eyes('line') + mouth('flat') + sweat()]),
    ('尴尬', [eyes('dot') + mouth('wavy') + blush() + sweat()]),
    ('得意', [eyes('happy') + mouth('smirk')]),
    ('调皮', [eyes('wink') + mouth('tongue')]),
    ('亲亲', [eyes('closed') + mouth('kiss') + blush()]),
    ('鄙视', [eyes('side') + mouth('smirk')]),
    ('再见', [eyes('happy') + mouth('smile') + hand(),
             eyes('happy') + mouth('smile') + ['-fill', '#FFC94A', '-stroke', RIM, '-strokewidth', '1.5',
                                               '-draw', 'roundrectangle 44,36 60,54 5,5']]),
    ('鼓掌', [eyes('happy') + mouth('grin') + hand()]),
    ('奋斗', [eyes('angry') + mouth('grin')]),
    ('可怜', [eyes('big') + mouth('pout') + blush()]),
    ('衰', [eyes('x') + mouth('frown')]),
    ('吐舌', [eyes('dot') + mouth('tongue')]),
    ('憨笑', [eyes('closed') + mouth('grin')]),
    ('抓狂', [eyes('x') + mouth('teeth') + vein()]),
    ('呲牙', [eyes('dot') + mouth('teeth')]),
    ('闭嘴', [eyes('line') + mouth('zip')]),
    ('快哭了', [eyes('big') + mouth('wavy') + tear(36)]),
    ('坏笑', [eyes('side') + mouth('grin')]),
    ('嘘', [eyes('side') + mouth('small_o') + finger()]),
    ('困', [eyes('line') + mouth('flat') + zzz(2)]),
    ('撇嘴', [eyes('dot') + mouth('pout')]),
    ('晕倒', [eyes('x') + mouth('o') + sweat()]),
]

def render(frames, out):
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for i, parts in enumerate(frames):
            png = os.path.join(tmp, f'f{i}.png')
            subprocess.run([CONVERT, '-size', '64x64', 'xc:white'] + frame(parts) + [png], check=True)
            files.append(png)
        args = [CONVERT]
        if len(files) > 1:
            args += ['-delay', '40', '-loop', '0']
        args += files + ['-transparent', 'white', out]
        subprocess.run(args, check=True)

ICONS = os.path.join(ROOT, 'resources', 'ClientRes', 'FamilyGroup')
BLUE = '#2F7FD8'
GREY = '#6B7785'

# Icons drawn on a 64 x 64 canvas, saved at 16 x 16.
ICON_DRAWINGS = {
    'Menu/menu_check.png': ['-fill', 'none', '-stroke', '#1C8A4A', '-strokewidth', '9',
                            '-draw', "path 'M 10,34 L 26,50 L 54,16'"],
    # the mark of an item that opens a submenu
    'Menu/menu_arrow.png': ['-fill', GREY, '-stroke', 'none', '-draw', 'polygon 24,18 44,32 24,46'],
    'Menu/menu_close.png': ['-fill', '#E9EDF2', '-stroke', GREY, '-strokewidth', '4', '-draw', 'circle 32,32 32,6',
                            '-stroke', '#D04545', '-strokewidth', '7', '-draw', 'line 22,22 42,42',
                            '-draw', 'line 42,22 22,42'],
    'PicBar/icon_addface.png': ['-fill', SKIN, '-stroke', RIM, '-strokewidth', '4', '-draw', 'circle 28,34 28,8',
                                '-fill', INK, '-stroke', 'none', '-draw', 'ellipse 20,28 3,5 0,360',
                                '-draw', 'ellipse 36,28 3,5 0,360', '-fill', 'none', '-stroke', INK,
                                '-strokewidth', '4', '-draw', 'arc 16,28 40,48 30,150',
                                '-fill', '#1C8A4A', '-stroke', 'white', '-strokewidth', '3',
                                '-draw', 'circle 50,16 50,2', '-stroke', 'white', '-strokewidth', '5',
                                '-draw', 'line 50,8 50,24', '-draw', 'line 42,16 58,16'],
    'PicBar/icon_saveas.png': ['-fill', BLUE, '-stroke', '#1D5FA8', '-strokewidth', '3',
                               '-draw', 'roundrectangle 8,8 56,56 6,6', '-fill', 'white', '-stroke', 'none',
                               '-draw', 'rectangle 18,10 46,26', '-fill', '#1D5FA8', '-draw', 'rectangle 36,13 42,23',
                               '-fill', '#E8F1FB', '-draw', 'roundrectangle 16,34 48,54 3,3'],
    'PicBar/icon_edit.png': ['-fill', '#F2A93B', '-stroke', '#B87617', '-strokewidth', '3',
                             '-draw', 'polygon 14,42 42,14 50,22 22,50', '-fill', '#F6D7A8',
                             '-draw', 'polygon 14,42 22,50 8,56', '-fill', '#E26060', '-stroke', '#A83A3A',
                             '-draw', 'polygon 42,14 48,8 56,16 50,22'],
    'PicBar/icon_search.png': ['-fill', '#E8F1FB', '-stroke', BLUE, '-strokewidth', '7', '-draw', 'circle 26,26 26,8',
                               '-stroke', '#1D5FA8', '-strokewidth', '10', '-draw', 'line 40,40 56,56'],
    'PicBar/icon_share.png': ['-fill', 'none', '-stroke', GREY, '-strokewidth', '6',
                              '-draw', "path 'M 24,20 L 10,20 L 10,54 L 46,54 L 46,40'",
                              '-stroke', BLUE, '-strokewidth', '7', '-draw', "path 'M 22,44 Q 24,18 50,16'",
                              '-fill', BLUE, '-stroke', 'none', '-draw', 'polygon 44,4 60,16 44,28'],
}

def render_icons():
    for name, parts in ICON_DRAWINGS.items():
        out = os.path.join(ICONS, name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([CONVERT, '-size', '64x64', 'xc:none'] + parts + ['-resize', '16x16', out], check=True)

def main():
    render_icons()
    os.makedirs(OUT, exist_ok=True)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<faceconfig item_width="28" item_height="28" zoom_width="84" zoom_height="84" row="8" col="15">']
    for n, (tip, frames) in enumerate(FACES, start=1):
        render(frames, os.path.join(OUT, f'{n}.gif'))
        lines.append(f'  <face id="{n}" tip="{tip}" file="clientres\\Face\\{n}.gif"/>')
    lines.append('</faceconfig>')
    with open(os.path.join(OUT, 'FaceConfig.xml'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')

if __name__ == '__main__':
    main()
