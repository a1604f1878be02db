#!/usr/bin/env python3
"""The two steps of the portable package that are no build:

    package.py guide GUIDE.md OUT.html TITLE
        the guide as one HTML page, its pictures inside it (data: URIs), so it opens with them from anywhere;
    package.py zip OUT.zip NAME=FILE ...
        the zip, the same bytes for the same files and SOURCE_DATE_EPOCH.

Run by scripts/package.sh with Debian's python3 and python3-markdown.
"""

import base64
import binascii
import html
import mimetypes
import os
import struct
import sys
import tempfile
import time
import zipfile

import markdown
from markdown.extensions.toc import slugify_unicode
from markdown.treeprocessors import Treeprocessor

PAGE = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>
body {{ font-family: "Microsoft YaHei", "微软雅黑", "PingFang SC", "Noto Sans CJK SC", sans-serif; line-height: 1.7;
       color: #222; max-width: 56em; margin: 2em auto; padding: 0 1.5em; }}
h1, h2, h3 {{ line-height: 1.3; }}
h2 {{ border-bottom: 1px solid #ddd; padding-bottom: .2em; margin-top: 1.8em; }}
img {{ max-width: 100%; height: auto; border: 1px solid #ccc; }}
table {{ border-collapse: collapse; margin: 1em 0; }}
th, td {{ border: 1px solid #ccc; padding: .3em .7em; text-align: left; vertical-align: top; }}
th {{ background: #f3f3f3; }}
code, pre {{ font-family: Consolas, "Courier New", monospace; background: #f5f5f5; }}
code {{ padding: 0 .2em; }}
pre {{ padding: .7em 1em; overflow-x: auto; }}
pre code {{ padding: 0; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


class EmbedPictures(Treeprocessor):
    """Replaces each picture's file name by its bytes; a picture that is not there stops the package."""

    def __init__(self, md, folder):
        super().__init__(md)
        self.folder = folder

    def run(self, root):
        for img in root.iter("img"):
            src = img.get("src", "")
            if src.startswith("data:"):
                continue
            path = os.path.join(self.folder, src)
            kind = mimetypes.guess_type(path)[0]
            if not kind or not kind.startswith("image/"):
                sys.exit(f"guide: {src} is no picture")
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError as e:
                sys.exit(f"guide: picture {src}: {e.strerror}")
            img.set("src", f"data:{kind};base64," + base64.b64encode(data).decode("ascii"))
        return root


def guide(source, out, title):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    md = markdown.Markdown(
        extensions=["tables", "fenced_code", "sane_lists", "toc"],
        extension_configs={"toc": {"slugify": slugify_unicode, "toc_depth": "2-3"}},
        output_format="html",
    )
    md.treeprocessors.register(EmbedPictures(md, os.path.dirname(os.path.abspath(source))), "embed_pictures", 0)
    body = md.convert(text)
    # The guide holds no HTML of its own: a placeholder such as <POOL> would pass as a tag and not show.
    if md.htmlStash.rawHtmlBlocks:
        sys.exit(f"guide: {source} holds HTML, which would not show: {md.htmlStash.rawHtmlBlocks[0]!r}; "
                 "write it in `backticks` or as &lt;...&gt;")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(PAGE.format(title=html.escape(title), body=body))


def unicode_path_field(name):
    """The Info-ZIP Unicode Path extra field (0x7075): version 1, the CRC-32 of the header's name, the name.

    Some unzippers trust only this field for a name that is no ASCII, the UTF-8 flag notwithstanding.
    """
    encoded = name.encode("utf-8")
    body = struct.pack("<BI", 1, binascii.crc32(encoded)) + encoded
    return struct.pack("<HH", 0x7075, len(body)) + body


class Utf8Info(zipfile.ZipInfo):
    """An entry whose name is flagged UTF-8 even when it is ASCII, so that every name reads alike."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("utf-8"), self.flag_bits | 0x800


def write_zip(out, entries):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    # A zip's times carry no zone; its readers are in China, so the commit's time there.
    stamp = time.gmtime(max(epoch + 8 * 3600, 315532800))[:6]  # not before 1980, the format's first year
    # Written beside the zip under a new name and renamed over it: a zip cut short never takes its place.
    handle, temporary = tempfile.mkstemp(prefix=".zip-", dir=os.path.dirname(os.path.abspath(out)))
    try:
        with os.fdopen(handle, "wb") as f, zipfile.ZipFile(f, "w") as z:
            for name, path in sorted(entries, key=lambda e: e[0].encode("utf-8")):
                with open(path, "rb") as part:
                    data = part.read()
                info = Utf8Info(name, date_time=stamp)
                info.create_system = 0  # MS-DOS: the attributes below are DOS ones
                info.external_attr = 0x20  # archive, as a file copied on Windows has
                info.extra = unicode_path_field(name)
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)
        os.chmod(temporary, 0o644)
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    if len(argv) == 5 and argv[1] == "guide":
        guide(argv[2], argv[3], argv[4])
    elif len(argv) >= 4 and argv[1] == "zip":
        entries = []
        for arg in argv[3:]:
            name, sep, path = arg.partition("=")
            if not sep or not name:
                sys.exit(f"zip: want NAME=FILE, got {arg}")
            entries.append((name, path))
        write_zip(argv[2], entries)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
