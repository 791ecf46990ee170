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
    // Each case imports the stores afresh, so they listen on its own bridge.
    vi.resetModules();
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

  it('spaces the saves by a second however the clock is set meanwhile', async () => {
    vi.useFakeTimers();
    const native = fakeBridge();
    const { chats } = await import('./chats.svelte');
    const chat = chats.draftFor('/p/clock');
    await chats.send(chat, 'Add a settings screen');
    await vi.advanceTimersByTimeAsync(0);
    const saved = native.saves.length;

    // The system clock is put back an hour (a time sync, a zone fixed by hand) while the reply streams.
    vi.setSystemTime(Date.now() - 3_600_000);
    native.event({ type: 'text', id: 1, content: 'First part.\n\nSecond', partial: true });
    await vi.advanceTimersByTimeAsync(1500);
    expect(native.saves.length).toBeGreaterThan(saved);
    expect(native.saves.at(-1)?.blocks.map((b) => b.kind)).toEqual(['user', 'text']);
  });

  it('tries a failed save again until it is written, and a window closed meanwhile asks first', async () => {
    vi.useFakeTimers();
    const native = fakeBridge();
    let full = true;
    const bridge = (window as unknown as { __ZORV__: { invoke: (cmd: string, args: { blocks?: string }) => Promise<unknown> } }).__ZORV__;
    const answer = bridge.invoke;
    bridge.invoke = (cmd, args) =>
      cmd === 'chat_save' && full ? Promise.reject({ message: 'database error: database or disk is full' }) : answer(cmd, args);
    const { chats } = await import('./chats.svelte');
    const { beforeClose } = await import('../../lib/unload');
    const chat = chats.draftFor('/p/full');
    await chats.send(chat, 'Add a login screen');
    native.event({ type: 'completion', id: 3, result: 'Login screen added' });
    native.event({ type: 'done' });
    await vi.advanceTimersByTimeAsync(0);
    expect(chats.saveError).toBe(
      'The chat could not be saved: database error: database or disk is full. It is tried again every few seconds.',
    );
    const closing = beforeClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(await closing).toContain('One chat could not be saved (database error: database or disk is full)');

    // Space is back: the next try writes the chat as it ended, and nothing is left to ask about.
    full = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(native.saves.at(-1)?.blocks.map((b) => b.kind)).toEqual(['user', 'completion']);
    expect(chats.saveError).toBe('');
    expect(await beforeClose()).toBe('');
  });

  it('keeps trying to store unsent text it could not, and a window closed meanwhile asks first', async () => {
    vi.useFakeTimers();
    const native = fakeBridge();
    let full = true;
    const bridge = (window as unknown as { __ZORV__: { invoke: (cmd: string, args: object) => Promise<unknown> } }).__ZORV__;
    const answer = bridge.invoke;
    bridge.invoke = (cmd, args) =>
      cmd === 'set_setting' && full ? Promise.reject({ message: 'database error: database or disk is full' }) : answer(cmd, args);
    const { places } = await import('../../lib/place.svelte');
    const { beforeClose } = await import('../../lib/unload');
    // Clearing a sent chat's text fails too, but loses nothing typed.
    places.setDraft('chat-8', '');
    await vi.advanceTimersByTimeAsync(400);
    expect(await beforeClose()).toBe('');

    places.setDraft('chat-9', 'a long request typed but not sent');
    const closing = beforeClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(await closing).toBe(
      'Text typed in a chat and not sent yet could not be saved (database error: database or disk is full).',
    );

    full = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(native.drafts.at(-1)).toEqual({ 'chat-9': 'a long request typed but not sent' });
    expect(await beforeClose()).toBe('');
  });

  it("keeps another copy's unsent text when this copy stores its own", async () => {
    vi.useFakeTimers();
    fakeBridge();
    const settings: Record<string, string> = { 'ui.drafts': JSON.stringify({ 'chat-1': 'typed before the start' }) };
    const bridge = (window as unknown as { __ZORV__: { invoke: (cmd: string, args: object) => Promise<unknown> } }).__ZORV__;
    const answer = bridge.invoke;
    bridge.invoke = (cmd, args) => {
      if (cmd === 'get_settings') return Promise.resolve({ ...settings });
      if (cmd === 'set_setting') {
        const { key, value } = args as { key: string; value: string };
        settings[key] = value;
      }
      return answer(cmd, args);
    };
    const { places } = await import('../../lib/place.svelte');
    places.load(settings);
    // The other copy, started on the same data folder, stores a draft of its own.
    settings['ui.drafts'] = JSON.stringify({ 'chat-1': 'typed before the start', 'chat-2': 'typed in the other window' });

    places.setDraft('chat-3', 'typed here');
    await vi.advanceTimersByTimeAsync(400);
    expect(JSON.parse(settings['ui.drafts'])).toEqual({
      'chat-1': 'typed before the start',
      'chat-2': 'typed in the other window',
      'chat-3': 'typed here',
    });
    places.setDraft('chat-1', '');
    await vi.advanceTimersByTimeAsync(400);
    expect(JSON.parse(settings['ui.drafts'])).toEqual({ 'chat-2': 'typed in the other window', 'chat-3': 'typed here' });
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
