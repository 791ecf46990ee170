import { describe, expect, it } from 'vitest';
import { parseDiff } from './diff';
import { switchableBranches } from './git.svelte';
import { shownPath, splitRename, unquote } from './gitpath';

describe('paths as git prints them', () => {
  it.each([
    ['lib/main.dart', 'lib/main.dart'],
    ['"a b.txt"', 'a b.txt'],
    ['"caf\\303\\251.dart"', 'café.dart'],
    ['"tab\\there \\"q\\" back\\\\slash"', 'tab\there "q" back\\slash'],
    ['"\\346\\227\\245\\346\\234\\254.md"', '日本.md'],
  ])('%s is shown as %j', (printed, name) => expect(unquote(printed)).toBe(name));

  it('splits a rename into its two names, quoted or not, and leaves an arrow inside quotes alone', () => {
    expect(splitRename('old.dart -> new.dart')).toEqual({ from: 'old.dart', to: 'new.dart' });
    expect(splitRename('"a b.dart" -> "c\\303\\251.dart"')).toEqual({ from: 'a b.dart', to: 'cé.dart' });
    expect(splitRename('"x -> y.txt"')).toEqual({ from: null, to: 'x -> y.txt' });
    expect(shownPath('a.txt -> b.txt', 'renamed')).toBe('a.txt → b.txt');
    expect(shownPath('a -> b.txt', 'untracked')).toBe('a -> b.txt');
  });
});

describe('a diff for the side-by-side view', () => {
  const unstaged = [
    'diff --git a/a.txt b/a.txt',
    'index 1..2 100644',
    '--- a/a.txt',
    '+++ b/a.txt',
    '@@ -1,3 +1,3 @@',
    ' one',
    '-two',
    '+TWO',
    ' three',
    '\\ No newline at end of file',
  ].join('\n');

  it('gives each section its old and new side, the staged one first as git answers', () => {
    const staged = ['diff --git a/a.txt b/a.txt', '--- a/a.txt', '+++ b/a.txt', '@@ -1 +1,2 @@', ' one', '+-- not a header'].join('\n');
    const text = `# staged\n${staged}\n\n# unstaged\n${unstaged}`;
    expect(parseDiff(text)).toEqual([
      { title: 'Staged', old: '@@ -1 +1,2 @@\none', new: '@@ -1 +1,2 @@\none\n-- not a header', note: '' },
      { title: 'Unstaged', old: '@@ -1,3 +1,3 @@\none\ntwo\nthree', new: '@@ -1,3 +1,3 @@\none\nTWO\nthree', note: '' },
    ]);
  });

  it('has nothing for "(no diff)" and git\'s words for a change without hunks', () => {
    expect(parseDiff('(no diff)')).toEqual([]);
    const bin = parseDiff('# unstaged\ndiff --git a/i.png b/i.png\nBinary files a/i.png and b/i.png differ\n');
    expect(bin[0].note).toContain('Binary files');
  });

  it('shows the combined diff of a file in conflict as git printed it, not split into two sides', () => {
    const combined = [
      'diff --cc lib/main.dart',
      'index 1,2..0',
      '--- a/lib/main.dart',
      '+++ b/lib/main.dart',
      '@@@ -1,1 -1,1 +1,5 @@@',
      '++<<<<<<< HEAD',
      ' +void main() { mine(); }',
      '++=======',
      '+ void main() { other(); }',
      '++>>>>>>> other',
    ].join('\n');
    const [s] = parseDiff(`# staged\n* Unmerged path lib/main.dart\n\n# unstaged\n${combined}\n`).slice(1);
    expect(s).toEqual({ title: 'Unstaged', old: '', new: '', note: combined });
  });
});

describe('the branches one can switch to', () => {
  it("leaves out git's line for a detached HEAD and keeps every real branch", () => {
    expect(switchableBranches(['(HEAD detached at a2aeed0)', 'main', 'feature/x'])).toEqual(['main', 'feature/x']);
    expect(switchableBranches(['(no branch, rebasing topic)', 'main', 'topic'])).toEqual(['main', 'topic']);
    expect(switchableBranches(['main'])).toEqual(['main']);
  });
});
