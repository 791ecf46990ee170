// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { filterChats, whenText } from './list';

// The native side as the chat list meets it: each chats_list read answers only when the test says.
function fakeBridge() {
  const reads: { projectPath: string; answer: () => void }[] = [];
  (globalThis as { window?: unknown }).window = {
    ...globalThis.window,
    __ZORV__: {
      invoke: (cmd: string, args: { projectPath?: string }) => {
        if (cmd === 'chats_list') {
          const projectPath = args.projectPath!;
          return new Promise((resolve) => {
            const list = [{ id: `${projectPath}-chat`, title: `Chat of ${projectPath}`, updated_at: '2026-01-01T00:00:00Z' }];
            reads.push({ projectPath, answer: () => resolve(list) });
          });
        }
        return Promise.resolve(null);
      },
      listen: () => () => {},
    },
  };
  return { reads };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the chat list of the open project', () => {
  it('stays on the project switched to when a chat of the one left is saved meanwhile', async () => {
    const native = fakeBridge();
    const { chats } = await import('./chats.svelte');
    const first = chats.refreshList('/p/a');
    native.reads[0].answer();
    await first;

    // The user switches to b while a task in a goes on and its chat is saved.
    const switched = chats.refreshList('/p/b');
    chats.savedOne('/p/a');
    for (const read of native.reads.slice(1)) read.answer();
    await switched;
    await settle();

    expect(chats.listFor).toBe('/p/b');
    expect(chats.list.map((c) => c.title)).toEqual(['Chat of /p/b']);

    // The new project's own saves still bring its list up to date.
    chats.savedOne('/p/b');
    await settle();
    expect(native.reads.at(-1)?.projectPath).toBe('/p/b');
  });
});

describe('the chat search', () => {
  it('finds a title by every word in any case, however its accents are spelled', () => {
    const chats = ['Réparer la connexion', 'Repare\u0301 the login', 'ÉCOLE app', 'ログイン画面を修正', 'İSTANBUL haritası', 'Kırmızı DIŞ buton'].map(
      (title, i) => ({ id: String(i), title, updated_at: '' }),
    );
    const cases: [string, string[]][] = [
      ['réparer', ['0']],
      ['re\u0301parer', ['0']],
      ['reparé login', ['1']],
      ['école', ['2']],
      ['ログイン', ['3']],
      // Turkish: a dotted capital İ, and the dotless ı a Turkish keyboard types for I.
      ['istanbul', ['4']],
      ['İstanbul HARİTASI', ['4']],
      ['harita', ['4']],
      ['KIRMIZI dış', ['5']],
      ['kirmizi DIŞ', ['5']],
      ['  ', ['0', '1', '2', '3', '4', '5']],
    ];
    for (const [query, ids] of cases) expect(filterChats(chats, query).map((c) => c.id), query).toEqual(ids);
  });
});

describe("a chat's time in the list", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it('gains its date once the day moves on, with nothing else changed', async () => {
    vi.stubEnv('TZ', 'America/New_York');
    vi.useFakeTimers();
    // 23:58 on the evening before the clocks go back; the chat was saved eight minutes earlier.
    vi.setSystemTime(new Date('2026-11-01T03:58:00+00:00'));
    vi.resetModules();
    const { today } = await import('../../lib/today.svelte');
    const saved = '2026-11-01T03:50:00+00:00';
    expect(whenText(saved, today.now)).not.toContain('2026');

    vi.advanceTimersByTime(3 * 60_000);
    expect(whenText(saved, today.now)).toContain('Oct 31, 2026');
  });
});
