#!/usr/bin/env python3
"""Writes the large pages bench/run.sh measures.

make_pages.py tags <out> <megabytes> <tags>     UTF-8 page with exactly <tags> image tags
make_pages.py text <out> <megabytes> <encoding> page of Japanese paragraphs and tags, e.g. utf-8,
                                                 cp932, ascii (English text for ascii)
make_pages.py onetag <out> <megabytes>          UTF-8 page whose inline image tag is <megabytes>
                                                 long, between two ordinary tags
make_pages.py hostile <out> <megabytes> <form>  one image tag, then <megabytes> of <form>: plain
                                                 (paragraphs), unclosed-tag ("<img a" without
                                                 ">"), amps (a src of "&" without ";"),
                                                 unclosed-quote, attributes (one tag of many),
                                                 comments ("<!--" without end), script ("<script>"
                                                 with many "</scrip")
make_pages.py encoded <out> <megabytes> <encoding> <images>
                                                 the images page wholly in <encoding>, e.g.
                                                 utf-16 (with its mark), iso2022_jp
make_pages.py images <out> <megabytes> <encoding> <images>
                                                 page of Japanese paragraphs with <images> tags
                                                 /img/<n>.png spread evenly, e.g. utf-8, cp932,
                                                 euc_jp
"""
import sys

JA = ("駅前の小さな本屋は、朝の九時に店を開ける。店主は毎朝、入口の前をほうきで掃いてから、"
      "新しく届いた雑誌を棚に並べる。近所の子どもたちは気になる絵本の表紙を指さして笑う。")
EN = ("The small bookshop by the station opens at nine. Every morning the owner sweeps the "
      "pavement and puts the new magazines on the shelves, and children point at the books.")
# Forms the resolver handles differently; every 50th block adds a tag with a tab after "<img".
TAGS = [
    '<img src="images/p{n}.png" alt="写真{n}">',
    "<IMG SRC='../shared/{n}.gif'>",
    '<img class="wide"\r\nsrc="/top/{n}.jpg">',
    '<img src="//cdn.example.net/{n}.png" />',
    '<img src="http://other.example.org/a/{n}.png">',
    '<img src=../../up/{n}.png width=10>',
]
TAB_TAG = '<img\tsrc="skip.png">'


def write_tags(out, megabytes, tags):
    target = megabytes * 1_000_000
    filler = ("<p>" + JA + "</p>\n").encode()
    per_tag = target // tags
    with open(out, "wb") as f:
        f.write(b"<html>\n<head><title>bench</title></head>\n<body>\n")
        for n in range(tags):
            block = TAGS[n % len(TAGS)].format(n=n) + "\n"
            if n % 50 == 0:
                block += TAB_TAG + "\n"
            data = block.encode()
            while len(data) + len(filler) <= per_tag:
                data += filler
            # ASCII padding brings every block to the same size.
            data += b" " * max(0, per_tag - len(data) - 1) + b"\n"
            f.write(data)
        f.write(b"</body>\n</html>\n")


def write_one_tag(out, megabytes):
    import base64
    import random
    raw = random.Random(10).randbytes(megabytes * 1_000_000 * 3 // 4)
    with open(out, "wb") as f:
        f.write(("<html>\n<body>\n<p>" + JA + "</p>\n<img src=\"before.png\">\n").encode())
        f.write(b'<img alt="inline" src="data:image/png;base64,' + base64.b64encode(raw) + b'">\n')
        f.write(b'<img src="after.png">\n</body>\n</html>\n')


def write_text(out, megabytes, encoding):
    target = megabytes * 1_000_000
    text = EN if encoding == "ascii" else JA
    block = "".join("<p>%s</p>\n<img src=\"img/%d.png\">\n" % (text, n) for n in range(100))
    data = block.encode(encoding)
    with open(out, "wb") as f:
        f.write(b"<html>\n<body>\n")
        written = 0
        while written < target:
            f.write(data)
            written += len(data)
        f.write(b"</body>\n</html>\n")


def write_images(out, megabytes, encoding, images):
    target = megabytes * 1_000_000
    paragraph = ("<p>" + JA + "</p>\n").encode(encoding)
    per_image = target // images
    with open(out, "wb") as f:
        f.write(b"<html>\n<head><title>bench</title></head>\n<body>\n")
        run = paragraph * max(1, per_image // len(paragraph))
        for n in range(images):
            f.write(('<p><img src="/img/%d.png" alt="写真%d"></p>\n' % (n, n)).encode(encoding))
            f.write(run)
        f.write(b"</body>\n</html>\n")


HOSTILE = {
    "plain": "<p>" + EN + "</p>\n",
    "unclosed-tag": "<img a",
    "unclosed-quote": "<img src=x.png> ",
    "attributes": " a=b",
    "comments": "<!-- <img src=x.png>",
    "script": "<script></scrip",
}


PREFIX = {"attributes": b"<img", "unclosed-quote": b'<img alt="'}


def write_hostile(out, megabytes, form):
    target = megabytes * 1_000_000
    with open(out, "wb") as f:
        f.write(b'<html><body><img src="/img/0.png">\n')
        if form == "amps":
            f.write(b'<img src="data:,' + b"&" * target + b'">')
        else:
            unit = HOSTILE[form].encode()
            if form in PREFIX:
                f.write(PREFIX[form])
            f.write(unit * (target // len(unit)))
            if form == "attributes":
                f.write(b">")
        # A ">" after an unclosed tag would end it: the page ends with the run.
        if form not in ("unclosed-tag", "unclosed-quote"):
            f.write(b"\n</body></html>\n")


def write_encoded_images(out, megabytes, encoding, images):
    target = megabytes * 1_000_000
    codec = "utf-16-le" if encoding == "utf-16" else encoding
    paragraph = "<p>" + JA + "</p>\n"
    with open(out, "wb") as f:
        if encoding == "utf-16":
            f.write(b"\xff\xfe")
        # Each piece is encoded on its own: a stateful code ends it in ASCII.
        f.write("<html>\n<head><title>bench</title></head>\n<body>\n".encode(codec))
        per_image = target // images
        run = paragraph * max(1, per_image // len(paragraph.encode(codec)))
        for n in range(images):
            f.write(('<p><img src="/img/%d.png" alt="写真%d" srcset="/img/%d.png 2x"></p>\n' % (n, n, n)).encode(codec))
            f.write(run.encode(codec))
        f.write("</body>\n</html>\n".encode(codec))


if __name__ == "__main__":
    kind, out, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if kind == "tags":
        write_tags(out, megabytes, int(sys.argv[4]))
    elif kind == "images":
        write_images(out, megabytes, sys.argv[4], int(sys.argv[5]))
    elif kind == "hostile":
        write_hostile(out, megabytes, sys.argv[4])
    elif kind == "encoded":
        write_encoded_images(out, megabytes, sys.argv[4], int(sys.argv[5]))
    elif kind == "onetag":
        write_one_tag(out, megabytes)
    else:
        write_text(out, megabytes, sys.argv[4])
