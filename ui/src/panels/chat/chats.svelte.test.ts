// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { chats, type LiveChat } from './chats.svelte';
import { addUserPrompt, startTask } from './chat';

describe('chats outlive the views that made them', () => {
  it("a project's draft still follows its state once the view that made it is gone", () => {
    // The chat panel makes the draft while its effect runs; the user then moves to another panel.
    let made: LiveChat | null = null;
    const view = $effect.root(() => {
      made = chats.draftFor('/projects/app');
      expect(made.running).toBe(false);
      expect(made.waiting).toBe(false);
    });
    view();

    // The dock shows the same draft, and its first task starts.
    const draft = chats.draftFor('/projects/app');
    expect(draft).toBe(made);
    addUserPrompt(draft.state, 'u1', { text: 'Write the tests', planMode: false, taskId: 't1' });
    startTask(draft.state, 't1', false);
    expect(draft.running).toBe(true);
    expect(draft.title).toBe('Write the tests');
  });
});

describe('chats read back from the database', () => {
  it('only the newest few stay in memory, besides those holding what the database lacks', async () => {
    const reads: string[] = [];
    const blocks = JSON.stringify({ v: 1, blocks: [{ key: 'u1', kind: 'user', text: 'Fix the login screen', planMode: false }] });
    const w = window as unknown as { __ZORV__?: unknown };
    w.__ZORV__ = {
      invoke: (cmd: string, args: { id?: string }) => {
        if (cmd === 'chat_get') {
          reads.push(args.id!);
          return Promise.resolve({ id: args.id, project_path: '/p/app', title: 'A chat', blocks, created_at: '', updated_at: '' });
        }
        if (cmd === 'worker_start') return Promise.resolve('task-kept');
        return Promise.resolve(cmd === 'chats_list' ? [] : null);
      },
      listen: () => () => {},
    };
    try {
      const planned = (await chats.get('planned'))!;
      planned.planMode = true;
      const busy = (await chats.get('busy'))!;
      await chats.send(busy, 'Go on');
      expect(busy.running).toBe(true);
      for (let i = 0; i < 40; i++) await chats.get(`c${i}`);

      // A day of reading chats does not keep every one of them.
      expect([...chats.live.keys()].sort()).toEqual(['busy', 'planned', ...Array.from({ length: 8 }, (_, i) => `c${32 + i}`)].sort());
      // Going back to a recent one reads nothing again; to one let go, it is read back.
      const recent = chats.live.get('c35');
      expect(await chats.get('c35')).toBe(recent);
      expect(await chats.get('planned')).toBe(planned);
      const count = reads.length;
      expect((await chats.get('c0'))?.state.blocks.length).toBe(1);
      expect(reads.length).toBe(count + 1);
    } finally {
      delete w.__ZORV__;
    }
  });
});

describe('a follow-up', () => {
  it('quotes the earlier exchanges to the model and names its own request for memory', async () => {
    const blocks = JSON.stringify({ v: 1, blocks: [{ key: 'u1', kind: 'user', text: 'Add a login screen', planMode: false }] });
    const starts: Record<string, unknown>[] = [];
    const w = window as unknown as { __ZORV__?: unknown };
    w.__ZORV__ = {
      invoke: (cmd: string, args: Record<string, unknown>) => {
        if (cmd === 'chat_get') return Promise.resolve({ id: args.id, project_path: '/p/app', title: 'A chat', blocks, created_at: '', updated_at: '' });
        if (cmd === 'worker_start') {
          starts.push(args);
          return Promise.resolve(`task-${starts.length}`);
        }
        return Promise.resolve(cmd === 'chats_list' ? [] : null);
      },
      listen: () => () => {},
    };
    try {
      const chat = (await chats.get('follow-up'))!;
      await chats.send(chat, 'Rename its button');
      expect(starts[0].prompt).toContain('Add a login screen');
      expect(starts[0].prompt).toMatch(/Rename its button$/);
      expect(starts[0].request).toBe('Rename its button');

      // Without the earlier exchanges the prompt is the request itself.
      await chats.send(chat, 'Start over', { withContext: false });
      expect(starts[1].prompt).toBe('Start over');
      expect(starts[1]).not.toHaveProperty('request');
    } finally {
      delete w.__ZORV__;
    }
  });
});

describe('a chat on screen', () => {
  it('is never let go under the view showing it, so reading it again gives the same chat', async () => {
    const blocks = JSON.stringify({ v: 1, blocks: [{ key: 'u1', kind: 'user', text: 'Add a cart', planMode: false }] });
    const w = window as unknown as { __ZORV__?: unknown };
    w.__ZORV__ = {
      invoke: (cmd: string, args: { id?: string }) =>
        Promise.resolve(cmd === 'chat_get' ? { id: args.id, project_path: '/p/shop', title: 'A chat', blocks, created_at: '', updated_at: '' } : cmd === 'chats_list' ? [] : null),
      listen: () => () => {},
    };
    try {
      const shown = (await chats.get('on-screen'))!;
      const release = chats.hold(shown.id);
      // More than eight others read back, as renames from the list do.
      for (let i = 0; i < 12; i++) await chats.get(`other${i}`);
      const again = await chats.get('on-screen');
      expect(again).toBe(shown);
      await chats.rename(again!, 'Cart and checkout');
      expect(shown.title).toBe('Cart and checkout');

      // Once the view lets it go it is the newest read back, and is let go only after eight more.
      release();
      release(); // a second call changes nothing
      for (let i = 12; i < 19; i++) await chats.get(`other${i}`);
      expect(chats.live.get('on-screen')).toBe(shown);
      await chats.get('other19');
      expect(chats.live.has('on-screen')).toBe(false);
    } finally {
      delete w.__ZORV__;
    }
  });
});
