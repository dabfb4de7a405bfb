#!/usr/bin/env python3
"""Draws the member panel's and the group dialogs' pictures with ImageMagick.

Run from anywhere: python3 family/group/art/make_art.py. Writes under resources/ClientRes/FamilyGroup:
viplevel/vip_level_1..10.png (VIP badges, 30 x 14), ZQChat/icon_zuzhang.png (the master's crown),
icon_notAgree.png (an applicant waiting), icon_user.png (a member), icon_agree.png, icon_refuse.png,
icon_chat.png (the row's buttons), icon_SignFlag.png (before the signature), SetUp/check.png (the
option's two states side by side) and Menu/menu_kick.png, menu_exit.png. Each is drawn four
times larger and scaled down for smooth edges. The generated files are committed.
"""
import os
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
OUT = os.path.join(ROOT, 'resources', 'ClientRes', 'FamilyGroup')
CONVERT = '/usr/bin/convert'
S = 4


def draw(path, w, h, ops):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([CONVERT, '-size', f'{w * S}x{h * S}', 'xc:none'] + ops +
                   ['-resize', f'{w}x{h}', '-strip', 'PNG32:' + path], check=True)


def vip(level):
    # Gold to red as the level rises.
    colours = ['#F2B134', '#F2A02E', '#F08E2A', '#EE7B27', '#EC6A25', '#E95624', '#E44424', '#DB3326',
               '#CF2529', '#BF1A2E']
    c = colours[level - 1]
    w, h = 30, 14
    ops = ['-fill', c, '-stroke', '#7A3B0A', '-strokewidth', str(S),
           '-draw', f'roundrectangle {S},{S} {w * S - S},{h * S - S} {5 * S},{5 * S}',
           '-fill', 'white', '-stroke', 'none', '-font', 'DejaVu-Sans-Bold', '-pointsize', str(10 * S),
           '-gravity', 'center', '-annotate', '+0+0', f'V{level}']
    draw(os.path.join(OUT, 'viplevel', f'vip_level_{level}.png'), w, h, ops)


def icons():
    z = os.path.join(OUT, 'ZQChat')
    k = S
    # Crown: gold with three points and jewels.
    draw(os.path.join(z, 'icon_zuzhang.png'), 16, 16, [
        '-fill', '#FFC21A', '-stroke', '#A86A00', '-strokewidth', str(k),
        '-draw', f'polygon {2*k},{13*k} {2*k},{5*k} {5*k},{8*k} {8*k},{3*k} {11*k},{8*k} {14*k},{5*k} {14*k},{13*k}',
        '-stroke', 'none', '-fill', '#E8344E', '-draw', f'circle {8*k},{10*k} {8*k},{int(11.5*k)}',
        '-fill', '#2E86DE', '-draw', f'circle {5*k},{11*k} {5*k},{12*k}', '-draw', f'circle {11*k},{11*k} {11*k},{12*k}'])
    # A member: head and shoulders in blue.
    person = lambda fill, rim: ['-fill', fill, '-stroke', rim, '-strokewidth', str(k),
                                '-draw', f'circle {8*k},{5*k} {8*k},{int(8.2*k)}',
                                '-draw', f'ellipse {8*k},{15*k} {6*k},{5*k} 180,360']
    draw(os.path.join(z, 'icon_user.png'), 16, 16, person('#5AA0E6', '#2A65A8'))
    # An applicant: a grey member with an orange clock.
    draw(os.path.join(z, 'icon_notAgree.png'), 16, 16, person('#B8C0CC', '#7A8596') + [
        '-fill', '#FF9F1C', '-stroke', '#B86A00', '-strokewidth', str(k),
        '-draw', f'circle {11*k},{11*k} {11*k},{int(15.3*k)}',
        '-stroke', 'white', '-draw', f'line {11*k},{11*k} {11*k},{int(8.3*k)}', '-draw', f'line {11*k},{11*k} {13*k},{11*k}'])
    # Agree, refuse, chat: round buttons.
    draw(os.path.join(z, 'icon_agree.png'), 18, 18, [
        '-fill', '#36B37E', '-stroke', '#1F7A52', '-strokewidth', str(k), '-draw', f'circle {9*k},{9*k} {9*k},{int(1.5*k)}',
        '-fill', 'none', '-stroke', 'white', '-strokewidth', str(2 * k),
        '-draw', f'polyline {5*k},{9*k} {8*k},{12*k} {13*k},{6*k}'])
    draw(os.path.join(z, 'icon_refuse.png'), 18, 18, [
        '-fill', '#E5484D', '-stroke', '#A32A2E', '-strokewidth', str(k), '-draw', f'circle {9*k},{9*k} {9*k},{int(1.5*k)}',
        '-stroke', 'white', '-strokewidth', str(2 * k),
        '-draw', f'line {6*k},{6*k} {12*k},{12*k}', '-draw', f'line {12*k},{6*k} {6*k},{12*k}'])
    draw(os.path.join(z, 'icon_chat.png'), 18, 18, [
        '-fill', '#4A90E2', '-stroke', '#2A65A8', '-strokewidth', str(k),
        '-draw', f'roundrectangle {2*k},{3*k} {16*k},{12*k} {3*k},{3*k}',
        '-draw', f'polygon {5*k},{11*k} {5*k},{16*k} {9*k},{11*k}',
        '-stroke', 'none', '-fill', 'white',
        '-draw', f'circle {6*k},{int(7.5*k)} {6*k},{int(8.7*k)}', '-draw', f'circle {9*k},{int(7.5*k)} {9*k},{int(8.7*k)}',
        '-draw', f'circle {12*k},{int(7.5*k)} {12*k},{int(8.7*k)}'])
    # Signature flag: a small pennant on a pole.
    draw(os.path.join(OUT, 'icon_SignFlag.png'), 14, 14, [
        '-stroke', '#6B3322', '-strokewidth', str(int(1.5 * k)), '-draw', f'line {3*k},{1*k} {3*k},{13*k}',
        '-fill', '#FF7A1A', '-stroke', '#B84A00', '-strokewidth', str(k),
        '-draw', f'polygon {3*k},{2*k} {12*k},{4*k} {3*k},{8*k}'])
    # Check box: off, on.
    draw(os.path.join(OUT, 'SetUp', 'check.png'), 32, 16, [
        '-fill', 'white', '-stroke', '#8DA9CF', '-strokewidth', str(k),
        '-draw', f'roundrectangle {1*k},{1*k} {15*k},{15*k} {2*k},{2*k}',
        '-fill', '#4A90E2', '-stroke', '#2F6FB8',
        '-draw', f'roundrectangle {17*k},{1*k} {31*k},{15*k} {2*k},{2*k}',
        '-fill', 'none', '-stroke', 'white', '-strokewidth', str(2 * k),
        '-draw', f'polyline {20*k},{8*k} {23*k},{11*k} {28*k},{5*k}'])
    m = os.path.join(OUT, 'Menu')
    draw(os.path.join(m, 'menu_kick.png'), 16, 16, person('#E5484D', '#A32A2E') + [
        '-stroke', '#A32A2E', '-strokewidth', str(int(1.5 * k)), '-draw', f'line {11*k},{9*k} {15*k},{13*k}',
        '-draw', f'line {15*k},{9*k} {11*k},{13*k}'])
    draw(os.path.join(m, 'menu_exit.png'), 16, 16, [
        '-fill', 'none', '-stroke', '#5B6B80', '-strokewidth', str(int(1.5 * k)),
        '-draw', f'polyline {9*k},{2*k} {2*k},{2*k} {2*k},{14*k} {9*k},{14*k}',
        '-stroke', '#E5484D', '-draw', f'line {6*k},{8*k} {15*k},{8*k}',
        '-draw', f'polyline {12*k},{5*k} {15*k},{8*k} {12*k},{11*k}'])


def main():
    for level in range(1, 11):
        vip(level)
    icons()


if __name__ == '__main__':
    main()
