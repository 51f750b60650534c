#!/usr/bin/env python3
"""The commit-msg hook: the subject's length in characters whatever the locale, and nothing below
git's scissors line (git commit -v) taken for a body."""
import os
import subprocess
import sys
import tempfile
import unittest

HOOK = os.path.abspath(sys.argv.pop(1))
ELLIPSIS = "\u2026"


def subject_of(length, ellipses=0):
    return "S" * (length - ellipses) + ELLIPSIS * ellipses


class CommitMsgHook(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def run_hook(self, message, locale):
        path = os.path.join(self.folder.name, "COMMIT_EDITMSG")
        with open(path, "wb") as out:
            out.write(message.encode("utf-8"))
        env = dict(os.environ, LC_ALL=locale, LANG=locale)
        return subprocess.run([HOOK, path], env=env, capture_output=True, text=True, errors="replace")

    def test_the_subjects_characters_are_counted_in_every_locale(self):
        body = "\n\nThe body says why.\n"
        cases = [  # message, accepted
            (subject_of(71, ellipses=1) + body, True),
            (subject_of(72, ellipses=3) + body, True),
            (subject_of(73, ellipses=1) + body, False),
            (subject_of(73) + body, False),
            (subject_of(50, ellipses=1) + "\n", True),  # short enough to go without a body
            (subject_of(51, ellipses=1) + "\n", False),
        ]
        for locale in ("C", "C.UTF-8"):
            for message, accepted in cases:
                with self.subTest(locale=locale, subject=message.splitlines()[0]):
                    result = self.run_hook(message, locale)
                    self.assertEqual(result.returncode == 0, accepted, result.stderr)
        result = self.run_hook(subject_of(74, ellipses=2) + body, "C")
        self.assertIn("the subject has 74 characters", result.stderr)

    def test_comments_and_the_second_line(self):
        cases = [
            ("# a comment first\n" + subject_of(60) + "\n\nWhy.\n", True),
            (subject_of(60) + "\nNot blank.\nWhy.\n", False),
            (subject_of(60) + "\n\n# only a comment below\n", False),
        ]
        for message, accepted in cases:
            with self.subTest(message=message):
                self.assertEqual(self.run_hook(message, "C").returncode == 0, accepted)

    def test_what_lies_below_the_scissors_line_is_no_body(self):
        scissors = ("# ------------------------ >8 ------------------------\n"
                    "# Do not modify or remove the line above.\n"
                    "diff --git a/f b/f\n+a line of the change\n")
        self.assertNotEqual(self.run_hook(subject_of(60) + "\n\n" + scissors, "C").returncode, 0)
        self.assertEqual(self.run_hook(subject_of(60) + "\n\nWhy.\n\n" + scissors, "C").returncode, 0)

    def test_git_commit_verbose_runs_it_on_the_message_with_the_diff_below(self):
        repo = os.path.join(self.folder.name, "repo")
        home = os.path.join(self.folder.name, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, GIT_CONFIG_NOSYSTEM="1", LC_ALL="C",
                   GIT_AUTHOR_NAME="Tester", GIT_AUTHOR_EMAIL="tester@example.invalid",
                   GIT_COMMITTER_NAME="Tester", GIT_COMMITTER_EMAIL="tester@example.invalid")
        hooks = os.path.join(self.folder.name, "hooks")
        os.makedirs(hooks)
        os.symlink(HOOK, os.path.join(hooks, "commit-msg"))

        def git(*args, **kwargs):
            return subprocess.run(["git", "-C", repo, *args], env=env, capture_output=True, text=True, **kwargs)

        subprocess.run(["git", "init", "-q", repo], env=env, check=True)
        git("config", "core.hooksPath", hooks)
        for name, subject, accepted in (("a", subject_of(60), False), ("b", subject_of(40), True)):
            with open(os.path.join(repo, name), "w") as out:
                out.write("a line\n" * 20)
            git("add", name)
            # The editor writes the subject above what git put in the message: its comments and,
            # for -v, the scissors line with the diff below.
            editor = f"sed -i '1i {subject}'"
            result = git("-c", f"core.editor={editor}", "commit", "-v")
            with self.subTest(subject=subject):
                self.assertEqual(result.returncode == 0, accepted, result.stderr)
                if not accepted:
                    self.assertIn("no body", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
