import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { files } from './files.svelte';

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
