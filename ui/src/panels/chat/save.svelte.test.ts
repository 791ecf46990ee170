// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

// The native side as the page meets it: chat_save and worker_start answered, worker events delivered.
function fakeBridge() {
  const saves: { running?: string[]; blocks: { kind: string }[] }[] = [];
  const drafts: Record<string, string>[] = [];
  let deliver: (payload: unknown) => void = () => {};
  (globalThis as { window?: unknown }).window = {
    ...globalThis.window,
    __ZORV__: {
      invoke: (cmd: string, args: { blocks?: string }) => {
        if (cmd === 'chat_save' && args.blocks) saves.push(JSON.parse(args.blocks));
        const setting = args as { key?: string; value?: string };
        if (cmd === 'set_setting' && setting.key === 'ui.drafts') drafts.push(JSON.parse(setting.value!));
        if (cmd === 'scan_secrets') return Promise.resolve([]);
        if (cmd === 'worker_start') return Promise.resolve('task-1');
        return Promise.resolve(cmd === 'chats_list' ? [] : null);
      },
      listen: (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
        if (event === 'worker-event') deliver = (payload) => handler({ event, payload });
        return () => {};
      },
    },
  };
  return { saves, drafts, event: (payload: object) => deliver({ task_id: 'task-1', ...payload }) };
}

describe('saving a chat', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("writes a task's end at once, not after the second that spaces the saves", async () => {
    vi.useFakeTimers();
    const native = fakeBridge();
    const { chats } = await import('./chats.svelte');
    const chat = chats.draftFor('/p/app');
    await chats.send(chat, 'Finish the screen');
    await vi.advanceTimersByTimeAsync(0);
    expect(native.saves.at(-1)?.running).toEqual(['task-1']);

    // The task answers and ends well within a second of the send's save.
    native.event({ type: 'text', id: 1, content: 'Working on it.', partial: false });
    native.event({ type: 'completion', id: 3, result: 'All done' });
    native.event({ type: 'done' });
    await vi.advanceTimersByTimeAsync(0);
    const last = native.saves.at(-1)!;
    expect(last.running).toBeUndefined();
    expect(last.blocks.map((b) => b.kind)).toEqual(['user', 'text', 'completion']);
  });

  it("drops a deleted chat's unsent text from the stored drafts", async () => {
    vi.useFakeTimers();
    const native = fakeBridge();
    const { chats } = await import('./chats.svelte');
    const { places } = await import('../../lib/place.svelte');
    places.setDraft('chat-7', 'and then the settings screen');
    places.setDraft('chat-8', 'keep this one');
    await vi.advanceTimersByTimeAsync(1000);
    expect(native.drafts.at(-1)).toEqual({ 'chat-7': 'and then the settings screen', 'chat-8': 'keep this one' });

    await chats.remove('chat-7', '/p/app');
    await vi.advanceTimersByTimeAsync(1000);
    expect(native.drafts.at(-1)).toEqual({ 'chat-8': 'keep this one' });
  });
});
