import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FileNode } from '../../lib/native';
import { TypeAhead, agentPath, nextByPrefix, visibleRows } from './tree';

const dir = (path: string, children: FileNode[]): FileNode => ({ name: path.split('/').pop()!, path, dir: true, children });
const file = (path: string): FileNode => ({ name: path.split('/').pop()!, path, dir: false, children: [] });

const root = dir('', [
  dir('android', [dir('android/app', [file('android/app/build.gradle')])]),
  dir('lib', [dir('lib/screens', [file('lib/screens/login.dart')]), file('lib/main.dart')]),
  file('pubspec.yaml'),
]);
const shown = (rows: ReturnType<typeof visibleRows>) => rows.map((r) => `${'  '.repeat(r.depth)}${r.node.name}${r.open ? '/' : ''}`);

describe('the tree on screen', () => {
  it('shows the children of open folders only', () => {
    expect(shown(visibleRows(root, new Set()))).toEqual(['android', 'lib', 'pubspec.yaml']);
    expect(shown(visibleRows(root, new Set(['lib', 'android/app'])))).toEqual(['android', 'lib/', '  screens', '  main.dart', 'pubspec.yaml']);
  });

  it('filters by path, opening the folders that hold a match whatever is expanded', () => {
    expect(shown(visibleRows(root, new Set(), 'LOGIN'))).toEqual(['lib/', '  screens/', '    login.dart']);
    expect(shown(visibleRows(root, new Set(), 'gradle'))).toEqual(['android/', '  app/', '    build.gradle']);
    // A folder matching by its own name is shown closed when nothing under it matches separately.
    expect(shown(visibleRows(root, new Set(), 'screens'))).toEqual(['lib/', '  screens/', '    login.dart']);
    expect(visibleRows(root, new Set(), 'nothing')).toEqual([]);
  });

  // Names made on some systems spell accents as combining marks; the keyboard types one character.
  const accents = dir('', [dir('lib', [file('lib/re\u0301sume\u0301.dart'), file('lib/caf\u00e9.dart')])]);
  it.each([
    ['résumé', ['lib/', '  re\u0301sume\u0301.dart']],
    ['RE\u0301SUMÉ', ['lib/', '  re\u0301sume\u0301.dart']],
    ['cafe\u0301', ['lib/', '  caf\u00e9.dart']],
  ])('filters by %j whichever way its accents are spelt', (typed, rows) => {
    expect(shown(visibleRows(accents, new Set(), typed))).toEqual(rows);
  });

  it('moves by type-ahead to a name whose accents are spelt apart', () => {
    const rows = visibleRows(accents, new Set(['lib']));
    expect(rows[nextByPrefix(rows, 0, 'ré', false)].node.path).toBe('lib/re\u0301sume\u0301.dart');
  });
});

describe('type-ahead', () => {
  const rows = visibleRows(root, new Set(['lib']));
  const names = rows.map((r) => r.node.name); // android lib screens main.dart pubspec.yaml
  it.each([
    [0, 'm', false, 'main.dart'],
    [3, 'm', false, 'main.dart'], // the only match: stays
    [3, 'ma', true, 'main.dart'], // a growing prefix keeps the row it is on
    [4, 'a', false, 'android'], // wraps around
    [1, 'zz', false, 'lib'], // no match: stays
  ])('from row %i, %j moves to %s', (from, prefix, growing, to) => {
    expect(names[nextByPrefix(rows, from, prefix, growing)]).toBe(to);
  });
});

describe('letters typed for type-ahead', () => {
  afterEach(() => vi.useRealTimers());

  it('add up within a second of each other, however the system clock is set meanwhile', () => {
    vi.useFakeTimers();
    const t = new TypeAhead();
    expect(t.key('m')).toEqual({ typed: 'm', growing: false });
    vi.advanceTimersByTime(300);
    expect(t.key('a')).toEqual({ typed: 'ma', growing: true });
    // The clock is put back an hour: a letter typed two seconds later starts again.
    vi.setSystemTime(Date.now() - 3_600_000);
    vi.advanceTimersByTime(2000);
    expect(t.key('p')).toEqual({ typed: 'p', growing: false });
    vi.setSystemTime(Date.now() + 3_600_000);
    vi.advanceTimersByTime(300);
    expect(t.key('u')).toEqual({ typed: 'pu', growing: true });
  });
});

describe('the file an agent tool event names', () => {
  it.each([
    ['write_to_file', 'lib/main.dart (12 lines)', 'lib/main.dart'],
    ['write_to_file', 'notes (1 line).md (3 lines)', 'notes (1 line).md'],
    ['replace_in_file', './lib/a.dart', 'lib/a.dart'],
    ['replace_in_file', '/home/u/app/lib/a.dart', 'lib/a.dart'],
    ['replace_in_file', 'lib/../pubspec.yaml', 'pubspec.yaml'],
    ['replace_in_file', '/home/u/app2/x.dart', null],
    ['replace_in_file', '../x.dart', null],
  ])('%s %j names %j', (tool, summary, path) => expect(agentPath(tool, summary, '/home/u/app')).toBe(path));
});
