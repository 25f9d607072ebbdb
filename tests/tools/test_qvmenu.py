"""qvmenu as its users run it: the model of a menu file as JSON, value titles,
and the packed menu image, in the three languages."""
import json
import os
import subprocess
import tempfile
import unittest

QVMENU = os.environ["QVMENU"]
SAMPLE = os.environ["QV_SAMPLE_MENU"]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

LOCALES = {"EN": "en_US.UTF-8", "CN": "zh_CN.UTF-8", "CHT": "zh_TW.UTF-8"}

# The exit status of a program that a sanitizer stopped (scripts/sanitizers.sh,
# tests/support/ChildProcess.h): never one a test may expect.
SANITIZER_EXIT = 66


def run(args, lang="EN", stdin=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    env["LANG"] = LOCALES[lang]
    r = subprocess.run([QVMENU] + args, env=env, capture_output=True, timeout=60)
    if r.returncode == SANITIZER_EXIT:
        raise AssertionError("qvmenu %s ended with a sanitizer's report:\n%s"
                             % (" ".join(args), r.stderr.decode(errors="replace")))
    return r


def model(path, lang="EN"):
    r = run([path], lang)
    if r.returncode != 0:
        raise AssertionError(r.stderr.decode())
    return json.loads(r.stdout.decode("utf-8"))


def write_menu(text, encoding="utf-8"):
    f = tempfile.NamedTemporaryFile(delete=False, suffix=".Dat")
    f.write(text.encode(encoding))
    f.close()
    return f.name


class SampleMenu(unittest.TestCase):
    def test_every_language_loads_the_whole_menu(self):
        for lang in ("EN", "CN", "CHT"):
            with self.subTest(lang=lang):
                m = model(SAMPLE, lang)
                self.assertEqual(m["language"], lang)
                self.assertEqual(m["faults"], [])
                self.assertEqual(sorted(m["pages"]), sorted(["0", "100", "99", "128", "129", "191"]))
                for code, items in m["pages"].items():
                    self.assertTrue(items, "page %s is empty" % code)
                    for item in items:
                        self.assertTrue(item["Title"], item)
                        self.assertEqual(len(item["RuleValue"]), item["nRuleValueCount"])
                        self.assertEqual(len(item["RuleTitle"]), item["nRuleValueCount"])
                        self.assertEqual(item["ValueCurrent"], item["ValueDefault"])
                for k in ("0", "99", "100"):
                    self.assertTrue(m["index"][k]["Title"])
                self.assertEqual(m["globals"]["ReturnPrefix"], "1B1D1E0503")

    def test_languages_give_different_titles_for_the_same_items(self):
        titles = {lang: [i["Title"] for i in model(SAMPLE, lang)["pages"]["100"]] for lang in LOCALES}
        self.assertNotEqual(titles["EN"], titles["CN"])
        self.assertNotEqual(titles["CN"], titles["CHT"])

    def test_title_lookup_matches_the_model(self):
        m = model(SAMPLE)
        for pos, item in enumerate(m["pages"]["100"]):
            if item["nParameterByte"] in (1, 2) and item["RuleValue"]:
                v = item["RuleValue"][-1]
                r = run([SAMPLE, "--title", "100", str(pos), str(v)])
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stdout.decode("utf-8"), item["RuleTitle"][-1] + "\n")


class Faults(unittest.TestCase):
    def test_rule_faults_are_listed_in_order_in_the_users_language(self):
        path = os.path.join(DATA, "faults.Dat")
        en = model(path, "EN")
        self.assertEqual(en["faults"], ['while parseing Enum rule"Pitch"(2)Exception !'])
        base = en["pages"]["100"]
        self.assertEqual(base[0]["RuleValue"], [0, 1, 0])
        self.assertEqual(base[1]["RuleTitle"], ["1 line", "2 line", "3 line"])
        self.assertEqual(base[2]["RuleValue"], [1, 2, 3])
        self.assertEqual(en["globals"]["ReturnPrefix"], "1B1D1E0503")  # invalid pair left out
        cn = model(path, "CN")
        self.assertEqual(cn["faults"], ['while parseing Enum rule"字距"(1)Exception !'])
        self.assertEqual(cn["pages"]["100"][1]["RuleTitle"][0], "1 行")

    def test_flag_titles(self):
        path = os.path.join(DATA, "faults.Dat")
        for value, lang, want in (("10485760", "EN", "1, 3"), ("0", "EN", "No"), ("0", "CN", "无"), ("0", "CHT", "無")):
            with self.subTest(value=value, lang=lang):
                r = run([path, "--title", "101", "2", value], lang)
                self.assertEqual(r.stdout.decode("utf-8"), want + "\n")

    def test_out_of_range_lookup_fails_with_the_message_in_the_users_language(self):
        for lang, want in (("EN", "GetItem error, Out of index (-1)"),
                           ("CN", "GetItem error, 索引超出范围（-1）"),
                           ("CHT", "GetItem error, 索引超出範圍（-1）")):
            with self.subTest(lang=lang):
                r = run([SAMPLE, "--title", "100", "-1", "0"], lang)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertIn(want, r.stderr.decode("utf-8"))

    def test_menus_that_stop_the_load(self):
        cases = {
            "negative count": "[BaseSection]\nItemCount=-5\n",
            "absurd count": "[SubGroup64]\nItemCount=99999999\n",
            "step zero": "[BaseSection]\nItemCount=1\n[BaseItem01]\nRuleType=SERIAL\nRule.EN=Min=0\\rMax=9\\rStep=0\\rDisplayAdd=0\n",
            "billions of values": "[BaseSection]\nItemCount=1\n[BaseItem01]\nRuleType=SERIAL\nRule.EN=Min=-2147483648\\rMax=2147483647\\rStep=1\\rDisplayAdd=0\n",
        }
        for name, text in cases.items():
            with self.subTest(name):
                path = write_menu(text)
                try:
                    r = run([path])
                finally:
                    os.unlink(path)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertTrue(r.stderr.strip())

    def test_missing_file_is_an_empty_model(self):
        m = model("/nonexistent/menu.Dat")
        self.assertEqual(m["globals"]["MenuVersion"], 0)
        self.assertEqual(m["globals"]["TimeOutPage"], 0)
        self.assertEqual(m["globals"]["InstructionTail"], "")
        self.assertTrue(all(items == [] for items in m["pages"].values()))

    def test_damaged_files_end_in_a_model_or_an_error(self):
        blobs = [bytes(range(256)) * 300, b"\xff\xfe" + os.urandom(5000), b"\xef\xbb\xbf[BaseSection]\nItemCount=2\n\xff\xfe\x00",
                 b"[BaseSection]\nItemCount=1\n[BaseItem01]\nRuleType=ENUM\nRule.EN=" + b"1=x," * 300000 + b"\n"]
        for blob in blobs:
            f = tempfile.NamedTemporaryFile(delete=False)
            f.write(blob)
            f.close()
            try:
                r = run([f.name])
            finally:
                os.unlink(f.name)
            self.assertIn(r.returncode, (0, 1))
            if r.returncode == 0:
                json.loads(r.stdout.decode("utf-8"))

    def test_utf16_menu(self):
        path = write_menu("\ufeff[BaseSection]\r\nItemCount=1\r\n[BaseItem01]\r\nTitle.CHT=行距\r\n", "utf-16-le")
        try:
            self.assertEqual(model(path, "CHT")["pages"]["100"][0]["Title"], "行距")
        finally:
            os.unlink(path)


class Image(unittest.TestCase):
    def test_pack_and_unpack_round_trip(self):
        with tempfile.TemporaryDirectory() as d:
            image, back = os.path.join(d, "menu.img"), os.path.join(d, "menu.Dat")
            self.assertEqual(run(["pack", SAMPLE, "-o", image]).returncode, 0)
            data = open(image, "rb").read()
            size = os.path.getsize(SAMPLE)
            self.assertEqual(data[:4], b"QV\x01\x00")
            self.assertEqual(int.from_bytes(data[4:8], "little"), size)
            self.assertEqual(data[8:16], b"\x00" * 8)
            self.assertEqual(data[16] & 0x0F, 8)  # zlib header: deflate
            self.assertEqual(run(["unpack", image, "-o", back]).returncode, 0)
            self.assertEqual(open(back, "rb").read(), open(SAMPLE, "rb").read())

    def test_damaged_images_are_refused_and_write_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            image, out = os.path.join(d, "menu.img"), os.path.join(d, "menu.Dat")
            run(["pack", SAMPLE, "-o", image])
            good = open(image, "rb").read()
            bad = {
                "truncated": good[: len(good) // 2],
                "shorter than header": good[:10],
                "size lies": good[:4] + (len(good) * 50).to_bytes(4, "little") + good[8:],
                "over 16 MiB": good[:4] + (17 << 20).to_bytes(4, "little") + good[8:],
                "damaged data": good[:20] + bytes(b ^ 0x5A for b in good[20:40]) + good[40:],
            }
            for name, blob in bad.items():
                with self.subTest(name):
                    open(image, "wb").write(blob)
                    r = run(["unpack", image, "-o", out])
                    self.assertEqual(r.returncode, 1)
                    self.assertFalse(os.path.exists(out))


class CommandLine(unittest.TestCase):
    def test_help_and_version_go_to_standard_output(self):
        for args in (["--help"], ["-h"]):
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual(r.returncode, 0)
                out = r.stdout.decode()
                self.assertTrue(out.startswith("Usage: qvmenu FILE\n"), out)
                for form in ("--title PAGE POSITION VALUE", "pack MENU -o IMAGE", "unpack IMAGE -o MENU"):
                    self.assertIn(form, out)
        r = run(["--version"])
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout.decode(), r"^qvmenu [0-9]+\.[0-9]+\nLicense: Apache-2\.0\n$")

    def test_wrong_command_lines_print_the_usage_on_standard_error(self):
        for args in ([], ["--help", "x"], ["a", "b"], ["pack", SAMPLE], ["x", "--title", "100", "0"]):
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertTrue(r.stderr.decode().startswith("Usage: qvmenu FILE\n"))


if __name__ == "__main__":
    unittest.main()
