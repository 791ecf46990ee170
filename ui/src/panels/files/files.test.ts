import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { editorState } from './editor';
import { files } from './files.svelte';
import { fileText } from './lineends';

describe('a tab whose file the agent rewrote while it held edits', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('asks once: after "Keep my edits" the same text on disk is not asked about again, a newer one is', async () => {
    let disk = 'agent v1\n';
    (globalThis as { window?: unknown }).window = {
      __ZORV__: { invoke: (cmd: string) => Promise.resolve(cmd === 'fs_read' ? disk : null), listen: () => () => {} },
    };
    files.useProject('/p/keep');
    const state = EditorState.create({ doc: 'mine\n' });
    files.tabs.push({ path: 'lib/main.dart', saved: EditorState.create({ doc: 'start\n' }).doc, state, dirty: true, onDisk: null });
    const tab = () => files.tab('lib/main.dart')!;

    await files.agentWrote('lib/main.dart');
    expect(tab().onDisk).toBe('agent v1\n');
    files.keepEdits(tab());
    expect(tab().onDisk).toBeNull();
    expect(tab().dirty).toBe(true);
    expect(tab().state.doc.toString()).toBe('mine\n');

    // Back from another project: the file is checked again, unchanged since the answer.
    files.useProject('/p/other');
    files.useProject('/p/keep');
    await new Promise((r) => setTimeout(r, 0));
    expect(tab().onDisk).toBeNull();

    disk = 'agent v2\n';
    await files.agentWrote('lib/main.dart');
    expect(tab().onDisk).toBe('agent v2\n');
  });
});

describe("a file's line breaks", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  const texts = [
    ['Windows line ends', 'a\r\nb\r\n'],
    ['no final line break', 'a\r\nb'],
    ['Unix line ends', 'a\nb\n'],
    ['a stray carriage return', 'a\rb\n'],
    ['mixed line ends', 'a\r\nb\nc\r\n'],
    ['no text at all', ''],
  ];

  it.each(texts)('stay as they were when a file with %s is edited and saved', (_, text) => {
    const state = editorState(text, [], () => {}, () => {});
    expect(fileText(state)).toBe(text);
    const edited = state.update({ changes: { from: 0, insert: 'x' } }).state;
    expect(fileText(edited)).toBe('x' + text);
  });

  it('a new line typed into a file with Windows line ends ends like the others', () => {
    const state = editorState('a\r\nb\r\n', [], () => {}, () => {});
    const edited = state.update(state.replaceSelection(state.lineBreak)).state;
    expect(fileText(edited)).toBe('\r\na\r\nb\r\n');
  });

  it('a tab reloads the text on disk with its line breaks, and unchanged text is not taken for a change', async () => {
    let disk = 'one\r\ntwo\r\n';
    (globalThis as { window?: unknown }).window = {
      __ZORV__: { invoke: (cmd: string) => Promise.resolve(cmd === 'fs_read' ? disk : null), listen: () => () => {} },
    };
    files.useProject('/p/crlf');
    const state = editorState(disk, [], () => {}, () => {});
    files.tabs.push({ path: 'a.txt', saved: state.doc, state, dirty: true, onDisk: null });
    const tab = () => files.tab('a.txt')!;

    await files.agentWrote('a.txt');
    expect(tab().onDisk).toBeNull();

    tab().dirty = false;
    disk = 'one\ntwo\nthree\n';
    await files.agentWrote('a.txt');
    expect(fileText(tab().state)).toBe(disk);
    expect(tab().state.doc.lines).toBe(4);
  });
});
