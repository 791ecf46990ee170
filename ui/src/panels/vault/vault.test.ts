import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SecretFinding, VaultEntry } from '../../lib/native';
import { PromptGuard, REVEAL_MS, Revealer, VaultStore, deleteQuestion, entryName } from './vault.svelte';

describe('a revealed value', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('is masked again 30 seconds after the click, counted from the newest reveal', () => {
    const r = new Revealer();
    r.show('a', 'one');
    vi.advanceTimersByTime(REVEAL_MS - 1000);
    r.show('b', 'two'); // another entry: the first is masked at once, the clock starts again
    expect([r.id, r.value]).toEqual(['b', 'two']);
    vi.advanceTimersByTime(REVEAL_MS - 1);
    expect(r.value).toBe('two');
    vi.advanceTimersByTime(1);
    expect([r.id, r.value]).toEqual([null, '']);
  });

  it('is masked when hidden, and a hidden value leaves no timer behind', () => {
    const r = new Revealer();
    r.show('a', 'one');
    r.hide();
    expect([r.id, r.value]).toEqual([null, '']);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('an entry name typed by hand', () => {
  it.each([
    ['stripe key', 'STRIPE_KEY'],
    ['  db-password ', 'DB_PASSWORD'],
    ['api.token.v2', 'API_TOKEN_V2'],
    ['__x__', 'X'],
    ['***', ''],
  ])('%j is stored as %j', (typed, name) => expect(entryName(typed)).toBe(name));
});

describe("a prompt's credential whose name the vault already uses", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  const project = '/p/app';
  const tokenA = 'ghp_' + 'A'.repeat(36);
  const tokenB = 'ghp_' + 'B'.repeat(36);
  const tokenC = 'ghp_' + 'C'.repeat(36);
  type Stored = { name: string; value: string; project: string | null };

  // An unlocked vault and a scanner that finds each GitHub token, behind the page's bridge.
  function vaultHolding(stored: Stored[]) {
    const entries = stored.map((s, i) => ({ ...s, id: `id${i}` }));
    const bridge = (cmd: string, args: Record<string, string>): unknown => {
      switch (cmd) {
        case 'scan_secrets': {
          const out: SecretFinding[] = [];
          for (const m of args.text.matchAll(/ghp_[A-Za-z0-9]{36}/g))
            if (!out.some((f) => f.value === m[0]))
              out.push({ name: 'GITHUB_TOKEN', label: 'GitHub Token', value: m[0], start: m.index, end: m.index + m[0].length, confidence: 'high' });
          return out;
        }
        case 'vault_status':
          return [true, true];
        case 'vault_list':
          return entries
            .filter((e) => e.project === null || e.project === args.projectPath)
            .map((e): VaultEntry => ({ id: e.id, name: e.name, label: '', project_path: e.project, created_at: '', updated_at: '' }));
        case 'vault_reveal':
          return entries.find((e) => e.id === args.id)!.value;
        case 'vault_upsert': {
          const scope = args.projectPath ?? null;
          const same = entries.find((e) => e.name === args.name && e.project === scope);
          if (same) same.value = args.value;
          else entries.push({ id: `id${entries.length}`, name: args.name, value: args.value, project: scope });
          return null;
        }
      }
      throw new Error(`unexpected ${cmd}`);
    };
    (globalThis as { window?: unknown }).window = {
      __ZORV__: { invoke: (cmd: string, args: Record<string, string>) => Promise.resolve(bridge(cmd, args)), listen: () => () => {} },
    };
    return entries;
  }

  it.each([
    ['another value of the project keeps its own', [{ name: 'GITHUB_TOKEN', value: tokenA, project }], `use ${tokenB}`, 'use {{vault:GITHUB_TOKEN_2}}'],
    ['the same value is used again under its name', [{ name: 'GITHUB_TOKEN', value: tokenA, project }], `use ${tokenA}`, 'use {{vault:GITHUB_TOKEN}}'],
    ['a global entry of that name keeps its value for the project', [{ name: 'GITHUB_TOKEN', value: tokenC, project: null }], `use ${tokenB}`, 'use {{vault:GITHUB_TOKEN_2}}'],
    ['another project\'s entry is no reason for a number', [{ name: 'GITHUB_TOKEN', value: tokenC, project: '/p/other' }], `use ${tokenB}`, 'use {{vault:GITHUB_TOKEN}}'],
    [
      'two new values skip every number taken',
      [{ name: 'GITHUB_TOKEN', value: tokenA, project }, { name: 'GITHUB_TOKEN_2', value: tokenC, project: null }],
      `use ${tokenB} or ${tokenC}`,
      'use {{vault:GITHUB_TOKEN_3}} or {{vault:GITHUB_TOKEN_2}}',
    ],
  ])('%s', async (_, before: Stored[], prompt, sent) => {
    const kept = before.map((s) => ({ ...s }));
    const entries = vaultHolding(before);
    const guard = new PromptGuard();
    expect(await guard.prepare(prompt, project)).toBe(sent);
    expect(guard.error).toBe('');
    // Every value stored before is still there under its name and scope; each placeholder holds its value.
    for (const k of kept) expect(entries.find((e) => e.name === k.name && e.project === k.project)?.value).toBe(k.value);
    for (const m of sent.matchAll(/\{\{vault:(\w+)\}\}/g)) {
      const mine = entries.find((e) => e.name === m[1] && e.project === project) ?? entries.find((e) => e.name === m[1] && e.project === null);
      expect(prompt).toContain(mine?.value);
    }
  });
});

// An open vault whose lists answer only when the test answers them, by project.
function listsAnsweredByHand(): Map<string, (entries: VaultEntry[]) => void> {
  const lists = new Map<string, (entries: VaultEntry[]) => void>();
  (globalThis as { window?: unknown }).window = {
    __ZORV__: {
      invoke: (cmd: string, args: { projectPath?: string }) => {
        if (cmd === 'vault_status') return Promise.resolve([true, true]);
        return new Promise((answer) => lists.set(args.projectPath ?? '', answer));
      },
      listen: () => () => {},
    },
  };
  return lists;
}
const entry = (name: string, project: string): VaultEntry => ({ id: name, name, label: '', project_path: project, created_at: '', updated_at: '' });

describe("the vault panel's reads", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('keep the newest: an older read answering last leaves the list of the project read after it', async () => {
    const lists = listsAnsweredByHand();
    const store = new VaultStore();
    const older = store.refresh('/p/alpha');
    const newer = store.refresh('/p/beta');
    await new Promise((r) => setTimeout(r, 0));
    lists.get('/p/beta')!([entry('BETA_KEY', '/p/beta')]);
    await newer;
    lists.get('/p/alpha')!([entry('ALPHA_KEY', '/p/alpha')]);
    await older;
    expect(store.entries.map((e) => e.name)).toEqual(['BETA_KEY']);
  });

  it("are each made: the project shown while the last one's read still waits gets its own list", async () => {
    const lists = listsAnsweredByHand();
    const store = new VaultStore();
    const first = store.read('/p/alpha');
    const shown = store.read('/p/beta');
    await vi.waitFor(() => expect([...lists.keys()]).toEqual(['/p/alpha', '/p/beta']));
    lists.get('/p/alpha')!([entry('ALPHA_KEY', '/p/alpha')]);
    await first;
    lists.get('/p/beta')!([entry('BETA_KEY', '/p/beta')]);
    await shown;
    expect(store.entries.map((e) => e.name)).toEqual(['BETA_KEY']);
    expect(store.load.busy).toBe(false);
  });
});

describe('the question before a delete', () => {
  const entry = (id: string, name: string, project_path: string | null): VaultEntry =>
    ({ id, name, label: '', project_path, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' });
  const mine = entry('p', 'API_KEY', '/app');
  const shared = entry('g', 'API_KEY', null);
  const other = entry('o', 'DB_URL', null);

  it.each([
    // A name of its own: the placeholder stays as text.
    ['a project entry alone', mine, [mine, other], 'Delete API_KEY?', 'will keep the placeholder as text.'],
    ['a global entry alone', shared, [shared, other], 'Delete API_KEY?', 'will keep the placeholder as text.'],
    // The project's entry hid the global one of its name: that one's value takes over.
    ['a project entry over a global one', mine, [mine, shared, other], 'Delete this project’s API_KEY?', 'get the global entry’s value from then on.'],
    ['a global entry under a project one', shared, [mine, shared], 'Delete the global API_KEY?', 'in this project go on using its own entry; in other projects they keep the placeholder as text.'],
  ])('%s', (_, e, entries, title, after) => {
    expect(deleteQuestion(e, entries)).toEqual({ title, after });
  });
});

describe('the vault read again after another program changed it', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('shows its state and entries as they now are, keeping each unchanged entry and an unchanged list as they were', async () => {
    let status: [boolean, boolean] = [true, true];
    let listed = [entry('API_KEY', '/app'), entry('DB_URL', '/app')];
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string) => Promise.resolve(cmd === 'vault_status' ? status : listed.map((e) => ({ ...e }))),
        listen: () => () => {},
      },
    };
    const store = new VaultStore();
    await store.read('/app');
    const first = store.entries;
    const [apiKey] = first;
    await store.read('/app');
    expect(store.entries).toBe(first);

    listed = [entry('API_KEY', '/app'), entry('NEW_TOKEN', '/app')];
    await store.read('/app');
    expect(store.entries.map((e) => e.name)).toEqual(['API_KEY', 'NEW_TOKEN']);
    expect(store.entries[0]).toBe(apiKey);

    status = [false, false];
    await store.read('/app');
    expect([store.initialized, store.unlocked]).toEqual([false, false]);
    status = [true, false];
    await store.read('/app');
    expect([store.initialized, store.unlocked]).toEqual([true, false]);
  });
});
