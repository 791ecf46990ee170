// The vault as the window sees it: its state, the entries visible to a project, the one value shown,
// and the guard every chat prompt passes before it goes to the agent.
import { LatestAction } from '../../lib/action.svelte';
import { errorText, invoke, type VaultEntry } from '../../lib/native';
import { keepUnchanged } from '../../lib/relist';
import { applyMoves, nameAroundStored, planMoves } from './prompt-scan';

export const REVEAL_MS = 30_000;

export const PASSPHRASE_RULES =
  'At least 4 characters, not counting spaces at either end (those must be typed the same way to unlock). It cannot be changed or reset: a forgotten passphrase loses every entry.';

/** A name as the user may type it, as placeholders use it: capitals, digits and underscores. */
export function entryName(typed: string): string {
  return typed
    .trim()
    .toUpperCase()
    .replace(/[^A-Z0-9_]+/g, '_')
    .replace(/^_+|_+$/g, '');
}

/**
 * What the question before a delete says. A project's entry and a global one may share a name (the
 * project's wins in placeholders), so the title then names the scope, and the sentence says what the
 * placeholder stands for once the entry is gone.
 */
export function deleteQuestion(e: VaultEntry, entries: VaultEntry[]): { title: string; after: string } {
  const global = e.project_path === null;
  const twin = entries.some((o) => o.id !== e.id && o.name === e.name && (o.project_path === null) !== global);
  if (!twin) return { title: `Delete ${e.name}?`, after: 'will keep the placeholder as text.' };
  return global
    ? { title: `Delete the global ${e.name}?`, after: 'in this project go on using its own entry; in other projects they keep the placeholder as text.' }
    : { title: `Delete this project’s ${e.name}?`, after: 'get the global entry’s value from then on.' };
}

/**
 * Where the focus goes once the entry at `index` is deleted: the entry that took its place (or the
 * one before it when it was the last), else the first field the panel shows in its state, else the
 * panel's title. A field of the unlocked vault is not there when it is locked.
 */
export function focusAfterDelete(index: number, left: number, vault: { initialized: boolean; unlocked: boolean }): { entry: number } | { selector: string } {
  if (left > 0) return { entry: Math.max(0, Math.min(index, left - 1)) };
  if (vault.unlocked) return { selector: '#vault-name' };
  if (vault.initialized) return { selector: '#vault-pass' };
  return { selector: '#view-title' };
}

/** At most one value is shown, for 30 seconds or until hidden. */
export class Revealer {
  id = $state<string | null>(null);
  value = $state('');
  private timer: ReturnType<typeof setTimeout> | null = null;

  show(id: string, value: string): void {
    this.hide();
    this.id = id;
    this.value = value;
    this.timer = setTimeout(() => this.hide(), REVEAL_MS);
  }

  hide(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.id = null;
    this.value = '';
  }
}

export type VaultNeed = 'setup' | 'unlock';

/**
 * Bumped when the chat changes the vault (a set-up or unlock from its composer, a prompt's
 * credentials moved in): the Vault panel, shown beside the docked chat, reads it again.
 */
export const vaultChanges = $state({ count: 0 });

/**
 * Runs before a prompt is sent: its credentials go into the vault for the project and placeholders
 * take their place. Anything that fails stops the send, so no value reaches the model in clear.
 */
export class PromptGuard {
  need = $state<VaultNeed | null>(null);
  /** How many credentials wait for the vault. */
  waiting = $state(0);
  error = $state('');
  /** What the last send moved: "NAME (label)". */
  moved = $state<string[]>([]);

  /** The prompt to send, or null when it must stay unsent (need or error say why). */
  async prepare(text: string, projectPath: string): Promise<string | null> {
    this.error = '';
    this.moved = [];
    performance.mark('zorv:scan-start');
    let findings;
    try {
      findings = await invoke('scan_secrets', { text });
    } catch (e) {
      this.error = `The prompt could not be checked for credentials, so it was not sent: ${errorText(e)}`;
      return null;
    }
    const plan = planMoves(text, findings);
    if (!plan.ok) {
      this.error = `${plan.finding.name} (${plan.finding.label}) could not be replaced by a placeholder, so the prompt was not sent.`;
      return null;
    }
    if (plan.moves.length === 0) {
      this.need = null;
      performance.mark('zorv:scan-end');
      return text;
    }
    let state: [boolean, boolean];
    try {
      state = await invoke('vault_status');
    } catch (e) {
      this.error = `The vault could not be read, so the prompt was not sent: ${errorText(e)}`;
      return null;
    }
    if (!state[0] || !state[1]) {
      this.need = state[0] ? 'unlock' : 'setup';
      this.waiting = plan.moves.length;
      return null;
    }
    this.need = null;
    // A name the vault already uses for another value keeps that value: an earlier prompt's token of
    // the same kind, or one the user stored, is not overwritten.
    try {
      const entries = await invoke('vault_list', { projectPath });
      await nameAroundStored(plan.moves, (name) =>
        Promise.all(entries.filter((e) => e.name === name).map((e) => invoke('vault_reveal', { id: e.id }))),
      );
    } catch (e) {
      this.error = `The vault could not be read, so the prompt was not sent: ${errorText(e)}`;
      return null;
    }
    const byStart = [...plan.moves].sort((a, b) => b.finding.start - a.finding.start);
    for (const m of byStart) {
      try {
        await invoke('vault_upsert', { name: m.name, value: m.finding.value, label: m.finding.label, projectPath });
      } catch (e) {
        this.error = `${m.name} (${m.finding.label}) could not be stored in the vault, so the prompt was not sent: ${errorText(e)}`;
        return null;
      } finally {
        vaultChanges.count++;
      }
    }
    const out = applyMoves(text, plan.moves);
    const left = plan.moves.find((m) => out.includes(m.finding.value));
    if (left) {
      this.error = `${left.name} (${left.finding.label}) is still in the prompt, so it was not sent.`;
      return null;
    }
    this.moved = plan.moves.map((m) => `${m.name} (${m.finding.label})`);
    performance.mark('zorv:scan-end');
    return out;
  }

  dismiss(): void {
    this.need = null;
    this.error = '';
  }
}

export class VaultStore {
  initialized = $state(false);
  unlocked = $state(false);
  known = $state(false);
  entries = $state<VaultEntry[]>([]);

  private reads = 0;
  /** The panel's reads: each one asked is made, also while an earlier one still waits (another project's). */
  readonly load = new LatestAction();

  read(projectPath: string): Promise<void> {
    return this.load.run(() => this.refresh(projectPath)).then(() => {});
  }

  /** Reads the state and the project's entries; a read overtaken by a newer one changes nothing. */
  async refresh(projectPath: string): Promise<void> {
    const mine = ++this.reads;
    const [init, open] = await invoke('vault_status');
    const entries = await invoke('vault_list', { projectPath });
    if (mine !== this.reads) return;
    // Read again unchanged, nothing is set: the rows and a question about one of them stay as they are.
    if (this.initialized !== init) this.initialized = init;
    if (this.unlocked !== open) this.unlocked = open;
    this.known = true;
    const kept = keepUnchanged(this.entries, entries, (e) => e.id);
    if (kept !== this.entries) this.entries = kept;
  }
}
