#!/usr/bin/env python3
"""Writes the labelled pages that test_detect runs the charset detector over.

Usage: scripts/make_charset_corpus.py [output folder]   (default tests/fixtures/charset)

The texts are Pagrove's own. Each page is written in one encoding at one of three
sizes: about 30 bytes, a few hundred bytes, or tens of kilobytes. The output is
deterministic, so running the script again leaves the committed files unchanged.
"""
import os
import random
import sys

JA = [
    "駅前の小さな本屋は、朝の九時に店を開ける。店主は毎朝、入口の前をほうきで掃いてから、新しく届いた雑誌を棚に並べる。",
    "近所の子どもたちは学校へ行く途中に窓からのぞき込み、気になる絵本の表紙を指さして笑う。",
    "昼を過ぎると、店の奥にある古い机で常連のお客さんが将棋の本を読んでいる。店主はお茶を入れ、天気の話や町の祭りの準備について話し合う。",
    "雨の日には客が少ないので、店主は帳簿をつけたり、手書きの紹介文を書いたりして過ごす。",
    "夕方になると、会社帰りの人たちが立ち寄り、料理の本や旅行の案内書を手に取る。",
    "写真の多い本はよく売れるが、店主がいちばん好きなのは、静かな文章で季節の移り変わりを描いた随筆集だという。",
    "閉店の前には、その日に売れた本の題名をノートに書き留める。十年分のノートを読み返すと、町の人々が何に興味を持ち、どんな言葉を探していたのかが少しずつ見えてくるそうだ。",
    "このホームページでは、店で開く読書会やサイン会のお知らせを掲載しています。画像をクリックすると、大きな写真が表示されます。",
]
JA_SHORT = "今日は良い天気ですね。"
JA_DENSE = [
    "①髙橋㈱ ②﨑山㈲ ③德永㈹ ④髙木㈱ ⑤塚﨑㈲ ⑥神﨑㈱ ⑦髙田㈲ ⑧德田㈱ ⑨﨑本㈹ ⑩髙野㈱",
    "㍻元年 №12 ℡03 ㈱髙島屋 ⑪⑫⑬⑭⑮ Ⅰ Ⅱ Ⅲ Ⅳ Ⅴ ㊤㊥㊦ ㌔㌢㍍㌘ ∮∟⊿ 﨑髙德 ㈱①",
]
JA_DENSE_NEC = [
    "①高橋㈱ ②崎山㈲ ③徳永㈹ ④高木㈱ ⑤塚崎㈲ ⑥神崎㈱ ⑦高田㈲ ⑧徳田㈱ ⑨崎本㈹ ⑩高野㈱",
    "㍻元年 №12 ℡03 ㈱高島屋 ⑪⑫⑬⑭⑮ Ⅰ Ⅱ Ⅲ Ⅳ Ⅴ ㊤㊥㊦ ㌔㌢㍍㌘ ∮∟⊿ ㈱①",
]
KO = ("오늘은 날씨가 맑고 따뜻합니다. 우리 동네 도서관은 아침 아홉 시에 문을 엽니다. "
      "아이들은 새로 들어온 그림책을 보려고 줄을 섭니다. 저녁에는 어른들을 위한 독서 모임이 열립니다. "
      "이 홈페이지에서는 도서관의 행사와 새 책 소식을 알려 드립니다.")
ZH_HANS = ("今天天气很好，我们去公园散步。图书馆早上九点开门，孩子们排队借新书。"
           "晚上有读书会，大家一起讨论喜欢的小说。这个网站介绍本地的活动和新闻，欢迎大家留言。")
ZH_HANT = ("今天天氣很好，我們去公園散步。圖書館早上九點開門，孩子們排隊借新書。"
           "晚上有讀書會，大家一起討論喜歡的小說。這個網站介紹本地的活動和新聞，歡迎大家留言。")
EN = [
    "The small bookshop by the station opens at nine. Every morning the owner sweeps the pavement and puts the new magazines on the shelves.",
    "Children on their way to school press their noses against the window and point at the picture books they like.",
    "After lunch the regulars sit at the old desk at the back, read about chess and talk about the weather and the summer fair.",
    "On rainy days there are few customers, so the owner writes the accounts and hand-written notes about favourite books.",
    "This page lists the reading evenings and signings held in the shop. Click a picture to see it in full size.",
]
LATIN1 = [
    "Die kleine Buchhandlung am Bahnhof öffnet um neun Uhr. Der Besitzer fegt jeden Morgen den Gehweg und räumt die neuen Zeitschriften in die Regale.",
    "Über Mittag kommen Stammkunden, trinken einen Kaffee und sprechen über das Wetter, die Straßenfeste und die Bücher, die sie gerade lesen.",
    "La petite librairie près de la gare ouvre à neuf heures. Le propriétaire balaie le trottoir et prépare un café pour les habitués.",
    "« C'est ici que j'ai découvert mes auteurs préférés », raconte une cliente âgée. Les élèves du lycée y achètent leurs cahiers.",
    "La pequeña librería junto a la estación abre a las nueve. Los niños señalan los libros ilustrados que más les gustan.",
]
CP1252 = [
    "Le café coûte 2 € – et le propriétaire dit toujours « à bientôt » aux habitués.",
    "„Wir öffnen um neun“, sagt der Besitzer – und die Kinder drücken ihre Nasen ans Schaufenster.",
    "“Look for the €5 shelf,” he says… and the regulars smile at the old joke.",
]


def page(title, paragraphs):
    body = "\n".join("<p>" + p + "</p>" for p in paragraphs)
    return ("<html>\n<head>\n<title>" + title + "</title>\n</head>\n<body>\n" + body +
            "\n<img src=\"images/shop.png\" alt=\"\">\n</body>\n</html>\n")


def sized(title, sentences, target_bytes, encoding):
    """A page of about target_bytes bytes in the encoding, sentences drawn in a fixed order."""
    rng = random.Random(title)
    paragraphs = []
    while len(page(title, paragraphs).encode(encoding)) < target_bytes:
        paragraphs.append("".join(rng.sample(sentences, min(3, len(sentences)))))
    return page(title, paragraphs)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "charset")
    os.makedirs(out, exist_ok=True)
    files = {}

    def add(name, text, encoding, bom=b""):
        files[name] = bom + text.encode(encoding)

    ja_small = page("本屋だより", JA[:2])
    ja_large = sized("本屋の一日", JA, 20000, "cp932")
    for enc, tag in (("cp932", "sjis"), ("euc_jp", "eucjp"), ("iso2022_jp", "iso2022jp"), ("utf-8", "utf8")):
        add("ja_%s_30.txt" % tag, "<p>" + JA_SHORT + "</p>", enc)
        add("ja_%s_400.html" % tag, ja_small, enc)
        add("ja_%s_20k.html" % tag, ja_large, enc)
    # Short pages with few Japanese characters: the hardest case for both detectors.
    for enc, tag in (("cp932", "sjis"), ("euc_jp", "eucjp")):
        add("ja_%s_30link.txt" % tag, "<a href=x>トップへ戻る</a>", enc)
        add("ja_%s_30price.txt" % tag, "<p>価格：1,200円（税込）</p>", enc)
    add("ja_sjis_dense.html", page("会社一覧", JA_DENSE * 2 + JA[:2]), "cp932")
    # EUC-JP has no codes for the IBM extensions (髙﨑德); the NEC row 13 signs it has.
    add("ja_eucjp_dense.html", page("会社一覧", JA_DENSE_NEC * 2 + JA[:2]), "euc_jis_2004")
    add("ja_utf8bom_400.html", ja_small, "utf-8", b"\xef\xbb\xbf")
    add("ja_utf16le_400.html", ja_small, "utf-16-le", b"\xff\xfe")
    add("ja_utf16be_400.html", ja_small, "utf-16-be", b"\xfe\xff")
    add("ja_utf16le_20k.html", ja_large, "utf-16-le", b"\xff\xfe")
    add("ja_utf16le_nomark_400.html", ja_small, "utf-16-le")
    # UTF-32LE's mark begins with UTF-16LE's: the longer one must win.
    add("ja_utf32le_400.html", ja_small, "utf-32-le", b"\xff\xfe\x00\x00")
    add("ja_utf32be_400.html", ja_small, "utf-32-be", b"\x00\x00\xfe\xff")

    add("en_ascii_30.txt", "<p>Open daily from nine.</p>", "ascii")
    add("en_ascii_400.html", page("Bookshop news", EN[:2]), "ascii")
    add("en_ascii_20k.html", sized("A day at the bookshop", EN, 20000, "ascii"), "ascii")
    add("eu_latin1_30.txt", "<p>Öffnungszeiten ändern</p>", "latin-1")
    add("eu_latin1_400.html", page("Buchhandlung", LATIN1[:2]), "latin-1")
    add("eu_latin1_20k.html", sized("Librairie", LATIN1, 20000, "latin-1"), "latin-1")
    add("eu_cp1252_400.html", page("Café", CP1252), "cp1252")

    add("ko_euckr_400.html", page("도서관 소식", [KO]), "euc_kr")
    add("zh_gb2312_400.html", page("图书馆", [ZH_HANS]), "gb2312")
    add("zh_big5_400.html", page("圖書館", [ZH_HANT]), "big5")

    noise = random.Random(7)
    files["bin_noise.bin"] = bytes(noise.randrange(256) for _ in range(600))

    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("%d files, %d bytes" % (len(files), sum(len(d) for d in files.values())))


if __name__ == "__main__":
    main()
