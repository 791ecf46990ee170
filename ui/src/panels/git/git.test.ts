import { describe, expect, it } from 'vitest';
import type { GitFileChange } from '../../lib/native';
import { parseDiff } from './diff';
import { discardOutcome, discardQuestion, unstagesFirst } from './discard';
import { needsIdentity } from './identity';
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

describe('discarding a change', () => {
  const change = (path: string, status: GitFileChange['status'], staged: boolean): GitFileChange => ({ path, status, staged });
  const staged = '# staged\ndiff --git a/a.txt b/a.txt\n@@ -1 +1 @@\n-one\n+ONE\n';
  const both = `${staged}\n# unstaged\ndiff --git a/a.txt b/a.txt\n@@ -1 +1 @@\n-ONE\n+One!\n`;

  it.each([
    ['a staged edit', change('a.txt', 'modified', true), staged, 'The staged changes to a.txt are lost: it goes back to its last commit.'],
    ['a staged edit edited again', change('a.txt', 'modified', true), both, 'The staged changes to a.txt, and the edits made since it was staged are lost: it goes back to its last commit.'],
    ['a staged edit whose diff could not be read', change('a.txt', 'modified', true), null, 'The staged changes to a.txt, and any edit made since it was staged are lost: it goes back to its last commit.'],
    ['a new file only staged', change('n.txt', 'added', true), staged, 'n.txt is a new file, never committed: discarding unstages it and deletes the file.'],
    ['a new file staged and edited again', change('n.txt', 'added', true), both, 'n.txt is a new file, never committed: discarding unstages it and deletes the file, with the edits made since it was staged.'],
    ['a staged rename', change('a.txt -> b.txt', 'renamed', true), staged, 'The rename is undone: a.txt comes back as last committed, and b.txt is deleted.'],
    ['a staged deletion', change('a.txt', 'deleted', true), staged, 'a.txt comes back as last committed: its staged deletion is undone.'],
    ['an untracked file', change('"a b.txt"', 'untracked', false), null, 'a b.txt is not tracked by git: discarding deletes the file.'],
    ['an unstaged edit', change('a.txt', 'modified', false), both, 'a.txt goes back to its last committed or staged state. Your changes are lost.'],
  ])('asks about %s naming what is lost', (_, c, diff, question) => {
    expect(discardQuestion(c, diff)).toBe(question);
  });

  it('unstages a staged change first, and leaves a file in conflict to git', () => {
    expect([change('a', 'modified', true), change('a', 'added', true), change('a', 'modified', false), change('a', 'conflicted', true)].map(unstagesFirst)).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });

  it('tells done from nothing discarded from part of it left, by the status and the diff read again', () => {
    const c = change('a.txt', 'modified', true);
    const others = [change('b.txt', 'modified', false)];
    const before = { files: [c, ...others], diff: staged };
    expect(discardOutcome(c, before, { files: others, diff: null })).toBeNull();
    expect(discardOutcome(c, before, { files: [c, ...others], diff: staged })).toBe('Nothing was discarded: a.txt still has all its changes. git could not discard them.');
    expect(discardOutcome(c, before, { files: [change('a.txt', 'modified', false)], diff: '# unstaged\n...' })).toBe(
      'a.txt still has changes: git could not discard them all.',
    );
    // A rename undone in part: its new name is still there, untracked.
    const r = change('a.txt -> b.txt', 'renamed', true);
    expect(discardOutcome(r, { files: [r], diff: staged }, { files: [change('b.txt', 'untracked', false)], diff: '(no diff)' })).toBe(
      'a.txt → b.txt still has changes: git could not discard them all.',
    );
  });
});

describe("a commit git refuses for want of an author", () => {
  it.each([
    ['Author identity unknown\n\n*** Please tell me who you are.\n\nRun\n\n  git config --global user.email "you@example.com"', true],
    ['fatal: unable to auto-detect email address (got \'me@box.(none)\')', true],
    ['fatal: empty ident name (for <me@example.com>) not allowed', true],
    ['nothing to commit, working tree clean', false],
    ['fatal: Unable to create \'/p/.git/index.lock\': File exists.', false],
  ])('%j needs a name and e-mail: %s', (text, needed) => expect(needsIdentity(text)).toBe(needed));
});
