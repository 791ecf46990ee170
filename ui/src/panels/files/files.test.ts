import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { editorState } from './editor';
import { files } from './files.svelte';
import { fileDoc, fileText, withFileText } from './lineends';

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
    expect(tab().onDisk).toEqual({ text: 'agent v1\n', byAgent: true });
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
    expect(tab().onDisk).toEqual({ text: 'agent v2\n', byAgent: true });
  });
});

describe('a change on disk that is undone before the user answers', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  // The agent rewrote a file the tab holds edits of; then its change was taken back (a discard in
  // Git, the agent writing the old text again) or overwritten by the user's own save. The question
  // about the agent's text must go with it: answering it would load a text no longer on disk into a
  // tab that counts as clean.
  it.each([
    ['the panel shown again', async () => files.revisit()],
    ['the user saving', async () => expect(await files.save(files.tab('lib/main.dart')!, files.tab('lib/main.dart')!.state)).toBe(true)],
  ])('asks no more when the file is back as the tab read it, after %s', async (_, after) => {
    const d = { text: 'read\n' };
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { content?: string }) => {
          if (cmd === 'fs_read') return Promise.resolve(d.text);
          if (cmd === 'fs_write') d.text = args.content ?? '';
          return Promise.resolve(cmd === 'fs_tree' ? { name: 'app', path: '', dir: true, children: [] } : null);
        },
        listen: () => () => {},
      },
    };
    files.useProject(`/p/undone-${_}`);
    const start = editorState('read\n', [], () => {}, () => {});
    const state = start.update({ changes: { from: 0, to: start.doc.length, insert: 'mine\n' } }).state;
    files.tabs.push({ path: 'lib/main.dart', saved: start.doc, state, dirty: true, onDisk: null });
    const tab = () => files.tab('lib/main.dart')!;

    d.text = 'agent\n';
    await files.agentWrote('lib/main.dart');
    expect(tab().onDisk).toEqual({ text: 'agent\n', byAgent: true });

    d.text = 'read\n';
    await after();
    await vi.waitFor(() => expect(tab().onDisk).toBeNull(), { timeout: 30_000, interval: 20 });
    expect(tab().state.doc.toString()).toBe('mine\n');
  });
});

describe("files the agent's commands change", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  // A shell command of the agent (a formatter, sed, a code generator) names no file: every open tab
  // is checked when it ends, whether it exited well or not, and when the task ends.
  it.each([
    ['a command that ends well', { type: 'tool', name: 'execute_command', summary: 'dart format lib', status: 'done' }],
    ['a command that fails', { type: 'tool', name: 'execute_command', summary: 'sed -i s/a/b/ lib/a.dart && false', status: 'error' }],
    ['the end of the task', { type: 'done' }],
  ])('shows in the open tabs after %s: a clean tab reloads, one with edits asks', async (_, event) => {
    const disk: Record<string, string> = { 'lib/a.dart': 'a\n', 'lib/b.dart': 'b\n' };
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { path?: string }) => {
          if (cmd === 'fs_read') return Promise.resolve(disk[args.path ?? '']);
          return Promise.resolve(cmd === 'fs_tree' ? { name: 'app', path: '', dir: true, children: [] } : null);
        },
        listen: () => () => {},
      },
    };
    files.useProject(`/p/command-${_}`);
    const a = editorState('a\n', [], () => {}, () => {});
    files.tabs.push({ path: 'lib/a.dart', saved: a.doc, state: a, dirty: false, onDisk: null });
    const b = editorState('b\n', [], () => {}, () => {});
    const mine = b.update({ changes: { from: 0, to: b.doc.length, insert: 'mine\n' } }).state;
    files.tabs.push({ path: 'lib/b.dart', saved: b.doc, state: mine, dirty: true, onDisk: null });

    disk['lib/a.dart'] = 'formatted a\n';
    disk['lib/b.dart'] = 'formatted b\n';
    files.onWorker(event);
    await vi.waitFor(() => expect(files.tab('lib/a.dart')!.state.doc.toString()).toBe('formatted a\n'), { timeout: 30_000, interval: 20 });
    await vi.waitFor(() => expect(files.tab('lib/b.dart')!.onDisk).toEqual({ text: 'formatted b\n', byAgent: true }), { timeout: 30_000, interval: 20 });
    expect(files.tab('lib/b.dart')!.state.doc.toString()).toBe('mine\n');
  });
});

describe('the panel shown again on the same project', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('takes in what other panels did to its files: a clean tab reloads, one with edits asks, and the tree is read again', async () => {
    const disk: Record<string, string> = { 'lib/main.dart': 'read\n', 'lib/b.dart': 'b\n' };
    let trees = 0;
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { path?: string }) => {
          if (cmd === 'fs_read') return Promise.resolve(disk[args.path ?? '']);
          if (cmd === 'fs_tree') return Promise.resolve({ name: 'app', path: '', dir: true, children: [], n: ++trees });
          return Promise.resolve(null);
        },
        listen: () => () => {},
      },
    };
    files.useProject('/p/revisit');
    await files.loadTree();
    const clean = EditorState.create({ doc: 'read\n' });
    files.tabs.push({ path: 'lib/main.dart', saved: clean.doc, state: clean, dirty: false, onDisk: null });
    const mine = EditorState.create({ doc: 'mine\n' });
    files.tabs.push({ path: 'lib/b.dart', saved: EditorState.create({ doc: 'b\n' }).doc, state: mine, dirty: true, onDisk: null });

    // Git discarded the agent's change and another branch rewrote b.dart.
    disk['lib/main.dart'] = 'discarded\n';
    disk['lib/b.dart'] = 'from the branch\n';
    files.useProject('/p/revisit');
    files.revisit();
    // The tree is read after a short delay: waited for, however busy the machine.
    await vi.waitFor(() => expect(trees).toBe(2), { timeout: 30_000, interval: 20 });
    expect(files.tab('lib/main.dart')!.state.doc.toString()).toBe('discarded\n');
    expect(files.tab('lib/main.dart')!.dirty).toBe(false);
    expect(files.tab('lib/b.dart')!.state.doc.toString()).toBe('mine\n');
    expect(files.tab('lib/b.dart')!.onDisk).toEqual({ text: 'from the branch\n', byAgent: false });
    expect(trees).toBe(2);
    expect((files.root as unknown as { n: number }).n).toBe(2);
  });
});

describe('a tree read still under way when another project is shown', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it.each([
    ['answers', (release: { ok: (t: unknown) => void }) => release.ok({ name: 'slow', path: '', dir: true, children: [] })],
    ['fails', (release: { fail: (e: unknown) => void }) => release.fail('Permission denied')],
  ])("neither holds the new project's tree back nor shows in it when it %s", async (_, answer) => {
    let release: { ok: (t: unknown) => void; fail: (e: unknown) => void } = { ok: () => {}, fail: () => {} };
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { projectPath?: string }) => {
          if (cmd !== 'fs_tree') return Promise.resolve(null);
          if (args.projectPath === '/p/slow') return new Promise((ok, fail) => (release = { ok, fail }));
          return Promise.resolve({ name: 'quick', path: '', dir: true, children: [] });
        },
        listen: () => () => {},
      },
    };
    files.useProject('/p/slow');
    const slow = files.readTree();
    files.useProject('/p/quick');
    await files.readTree();
    expect(files.root?.name).toBe('quick');
    expect(files.treeLoad.busy).toBe(false);

    answer(release);
    await slow;
    expect(files.root?.name).toBe('quick');
    expect(files.treeLoad.error).toBe('');
  });
});

describe('saving a tab', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  // A fake native side: the file's text (null: no such file), what was written, and a write the
  // agent makes right after the next read (the text it leaves). A write naming the text it expects to
  // replace is refused, as the native one is, when the file holds another.
  function disk(text: string | null) {
    const d = { text, writes: [] as string[], agentAfterRead: null as string | null };
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { content?: string; expected?: string }) => {
          if (cmd === 'fs_read') {
            const read = d.text;
            if (d.agentAfterRead !== null) [d.text, d.agentAfterRead] = [d.agentAfterRead, null];
            return read === null ? Promise.reject(new Error('not found')) : Promise.resolve(read);
          }
          if (cmd === 'fs_write') {
            if (args.expected !== undefined && args.expected !== d.text)
              return Promise.reject({ message: 'The file changed on disk since it was read.' });
            d.writes.push(args.content ?? '');
            d.text = args.content ?? '';
          }
          return Promise.resolve(null);
        },
        listen: () => () => {},
      },
    };
    return d;
  }

  function editedTab(project: string, read: string, typed: string) {
    files.useProject(project);
    const start = editorState(read, [], () => {}, () => {});
    const state = start.update({ changes: { from: 0, to: start.doc.length, insert: typed } }).state;
    files.tabs.push({ path: 'lib/a.dart', saved: start.doc, state, dirty: true, onDisk: null });
    return files.tab('lib/a.dart')!;
  }

  it.each([
    ['the file as the tab read it', 'read\n'],
    ['the file already holding the edits', 'mine\n'],
    ['no file any more', null],
  ])('writes over %s', async (_, now) => {
    const d = disk(now);
    const tab = editedTab(`/p/save-${String(now)}`, 'read\n', 'mine\n');
    expect(await files.save(tab, tab.state)).toBe(true);
    expect(d.writes).toEqual(['mine\n']);
    expect(tab.dirty).toBe(false);
    expect(tab.onDisk).toBeNull();
  });

  it('does not overwrite a change another program made since the tab read the file, and asks', async () => {
    const d = disk('theirs\n');
    const tab = editedTab('/p/save-other', 'read\n', 'mine\n');
    expect(await files.save(tab, tab.state)).toBe(false);
    expect(d.writes).toEqual([]);
    expect(tab.onDisk).toEqual({ text: 'theirs\n', byAgent: false });
    expect(tab.dirty).toBe(true);

    // Keeping the edits makes their text the one read: the next save writes.
    files.keepEdits(tab);
    expect(await files.save(tab, tab.state)).toBe(true);
    expect(d.writes).toEqual(['mine\n']);
  });

  it.each([
    ['its own text', 'agent\n', false],
    ['the text the tab holds', 'mine\n', true],
  ])('does not overwrite what the agent writes between its check and its write (%s), and asks', async (_, agent, same) => {
    const d = disk('read\n');
    d.agentAfterRead = agent;
    const tab = editedTab(`/p/save-race-${agent}`, 'read\n', 'mine\n');
    expect(await files.save(tab, tab.state)).toBe(same);
    expect(d.writes).toEqual([]);
    expect(d.text).toBe(agent);
    expect(tab.onDisk).toEqual(same ? null : { text: agent, byAgent: false });
    expect(tab.dirty).toBe(!same);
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
    ['Unix line ends and one Windows line end', 'a\nb\nc\r\nd\n'],
    ['old Mac line ends', 'a\rb\rc'],
    ['no text at all', ''],
  ];

  it.each(texts)('stay as they were when a file with %s is edited and saved', (_, text) => {
    const state = editorState(text, [], () => {}, () => {});
    expect(fileText(state)).toBe(text);
    const edited = state.update({ changes: { from: 0, insert: 'x' } }).state;
    expect(fileText(edited)).toBe('x' + text);
  });

  it.each([
    ['Windows line ends', 'a\r\nb\r\n', 3],
    ['Unix line ends and one stray Windows line end', 'a\nb\nc\r\nd\n', 5],
    ['Windows line ends and one stray Unix line end', 'a\r\nb\nc\r\nd\r\n', 4],
    ['old Mac line ends', 'a\rb\rc\r', 4],
  ])('a file with %s is shown as the lines most of its breaks end', (_, text, lines) => {
    expect(editorState(text, [], () => {}, () => {}).doc.lines).toBe(lines);
  });

  // Text typed at the very start of a file went in before its mark, which compilers then refuse.
  it('a byte-order mark stays in front of text typed at the start, through a reload and a kept edit', () => {
    const text = '\uFEFFimport a;\r\nclass A {}\r\n';
    const state = editorState(text, [], () => {}, () => {});
    expect(fileText(state)).toBe(text);
    expect(state.doc.line(1).text).toBe('import a;');
    const edited = state.update({ changes: { from: 0, insert: '// x' + state.lineBreak } }).state;
    expect(fileText(edited)).toBe('\uFEFF// x\r\nimport a;\r\nclass A {}\r\n');

    const reloaded = withFileText(edited, 'plain\n');
    expect(fileText(reloaded)).toBe('plain\n');
    expect(fileText(withFileText(reloaded, text))).toBe(text);
    expect(fileText(edited, fileDoc(edited, text))).toBe(text);
  });

  it.each([
    ['Windows line ends', 'a\r\nb\r\n', '\r\na\r\nb\r\n'],
    ['old Mac line ends', 'a\rb\r', '\ra\rb\r'],
  ])('a new line typed into a file with %s ends like the others', (_, text, saved) => {
    const state = editorState(text, [], () => {}, () => {});
    const edited = state.update(state.replaceSelection(state.lineBreak)).state;
    expect(fileText(edited)).toBe(saved);
  });

  // What the editor does with pasted or dropped text: its input filters, then the state's own splitting.
  const paste = (state: EditorState, text: string) => {
    for (const filter of state.facet(EditorView.clipboardInputFilter)) text = filter(text, state);
    return state.update(state.replaceSelection(state.toText(text))).state;
  };

  it.each([
    ['Windows line ends, pasted with Unix ones', 'a\r\nb\r\n', 'x\ny\n', 'x\r\ny\r\na\r\nb\r\n'],
    ['Unix line ends, pasted with Windows ones', 'a\nb\n', 'x\r\ny\r\n', 'x\ny\na\nb\n'],
    ['old Mac line ends, pasted with Unix ones', 'a\rb\r', 'x\ny\n', 'x\ry\ra\rb\r'],
    ['Unix line ends, pasted with old Mac ones', 'a\nb\n', 'x\ry', 'x\nya\nb\n'],
  ])("text pasted into a file with %s takes the file's line breaks", (_, file, pasted, saved) => {
    const state = editorState(file, [], () => {}, () => {});
    const edited = paste(state, pasted);
    expect(fileText(edited)).toBe(saved);
    expect(edited.doc.lines).toBe(saved.split(state.lineBreak).length);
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
