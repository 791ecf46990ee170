// Where the user was: the open project, its panel, each project's chat and open files, the dock, and
// each chat's unsent text. Kept in the settings (ui.place, ui.drafts) so a restart comes back to the same place.
import { errorText, invoke } from './native';
import { reportUnsaved, saveBeforeClose } from './unload';

export const PLACE_KEY = 'ui.place';
export const DRAFTS_KEY = 'ui.drafts';
const SAVE_DELAY_MS = 400;
// Unsent text that could not be stored (a full disk) is tried again this often until it is.
const DRAFT_RETRY_MS = 5000;

export const DOCK_MIN = 300;
export const DOCK_MAX = 900;
export const DOCK_DEFAULT = 420;

export interface Place {
  projectId: string | null;
  panel: string;
  /** The chat each project last showed (null: a new chat). */
  chats: Record<string, string | null>;
  dockWidth: number;
  dockOpen: boolean;
  /** Include earlier exchanges in a follow-up, per chat; absent means on. */
  noContext: Record<string, true>;
  /** Each project's open files in the Files panel (their paths in tab order) and the one shown. */
  files: Record<string, OpenFiles>;
}

export interface OpenFiles {
  open: string[];
  active: string | null;
}

export function defaultPlace(): Place {
  return { projectId: null, panel: 'chat', chats: {}, dockWidth: DOCK_DEFAULT, dockOpen: true, noContext: {}, files: {} };
}

const clampDock = (w: number) => Math.round(Math.min(DOCK_MAX, Math.max(DOCK_MIN, w)));

/** Reads a stored place; anything unreadable or out of range falls back to the defaults. */
export function readPlace(text: string | undefined): Place {
  const place = defaultPlace();
  if (!text) return place;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return place;
  }
  if (v === null || typeof v !== 'object') return place;
  const o = v as Record<string, unknown>;
  if (typeof o.projectId === 'string') place.projectId = o.projectId;
  if (typeof o.panel === 'string' && o.panel !== '') place.panel = o.panel;
  if (o.chats && typeof o.chats === 'object')
    for (const [k, c] of Object.entries(o.chats as Record<string, unknown>))
      if (typeof c === 'string' || c === null) place.chats[k] = c;
  if (typeof o.dockWidth === 'number' && Number.isFinite(o.dockWidth)) place.dockWidth = clampDock(o.dockWidth);
  if (typeof o.dockOpen === 'boolean') place.dockOpen = o.dockOpen;
  if (o.noContext && typeof o.noContext === 'object')
    for (const [k, c] of Object.entries(o.noContext as Record<string, unknown>)) if (c === true) place.noContext[k] = true;
  if (o.files && typeof o.files === 'object')
    for (const [k, f] of Object.entries(o.files as Record<string, unknown>)) {
      if (f === null || typeof f !== 'object' || !Array.isArray((f as OpenFiles).open)) continue;
      const open = [...new Set((f as OpenFiles).open.filter((x): x is string => typeof x === 'string' && x !== ''))];
      if (open.length === 0) continue;
      const active = (f as OpenFiles).active;
      place.files[k] = { open, active: typeof active === 'string' && open.includes(active) ? active : null };
    }
  return place;
}

export function readDrafts(text: string | undefined): Record<string, string> {
  if (!text) return {};
  try {
    const v = JSON.parse(text);
    if (v === null || typeof v !== 'object' || Array.isArray(v)) return {};
    const out: Record<string, string> = {};
    for (const [k, d] of Object.entries(v)) if (typeof d === 'string' && d !== '') out[k] = d;
    return out;
  } catch {
    return {};
  }
}

/** The draft key of a chat; a chat not started yet has one per project. */
export const draftKey = (chatId: string | null, projectPath: string) => (chatId ? chatId : `new:${projectPath}`);

/** Whether a draft may be written to disk: one the secret scanner flags stays in memory only. */
export type DraftCheck = (text: string) => Promise<boolean>;

class PlaceStore {
  place = $state<Place>(defaultPlace());
  drafts = $state<Record<string, string>>({});
  loaded = $state(false);
  private placeTimer: ReturnType<typeof setTimeout> | null = null;
  private draftTimer: ReturnType<typeof setTimeout> | null = null;
  /** Drafts kept out of the stored copy (they hold a secret). */
  private unsafe = new Set<string>();
  /** Why the drafts could not be stored, or '' when they are. */
  draftFailure = '';
  /** The drafts this copy of the program last read or stored: what it changed since is its own to write. */
  private storedDrafts: Record<string, string> = {};

  /** Why unsent text is not stored, or '' (a failed write of no text at all loses nothing typed). */
  unstoredDrafts(): string {
    if (this.draftFailure === '') return '';
    return Object.keys(this.drafts).some((k) => !this.unsafe.has(k)) ? this.draftFailure : '';
  }

  load(settings: Record<string, string>): void {
    this.place = readPlace(settings[PLACE_KEY]);
    this.drafts = readDrafts(settings[DRAFTS_KEY]);
    this.storedDrafts = { ...this.drafts };
    this.loaded = true;
  }

  update(change: (p: Place) => void): void {
    change(this.place);
    if (this.placeTimer) clearTimeout(this.placeTimer);
    this.placeTimer = setTimeout(() => {
      this.placeTimer = null;
      void this.savePlace();
    }, SAVE_DELAY_MS);
  }

  private async savePlace(): Promise<void> {
    await invoke('set_setting', { key: PLACE_KEY, value: JSON.stringify(this.place) }).catch(() => {});
  }

  /** Writes at once what waits for its quiet moment (the window is closing). */
  async flush(): Promise<void> {
    const saves: Promise<void>[] = [];
    if (this.placeTimer) {
      clearTimeout(this.placeTimer);
      this.placeTimer = null;
      saves.push(this.savePlace());
    }
    if (this.draftTimer) {
      clearTimeout(this.draftTimer);
      this.draftTimer = null;
      saves.push(this.saveDrafts());
    }
    await Promise.all(saves);
  }

  setDockWidth(w: number): void {
    this.update((p) => (p.dockWidth = clampDock(w)));
  }

  draft(key: string): string {
    return this.drafts[key] ?? '';
  }

  setDraft(key: string, text: string): void {
    if (text === '') delete this.drafts[key];
    else this.drafts[key] = text;
    if (this.draftTimer) clearTimeout(this.draftTimer);
    this.draftTimer = setTimeout(() => {
      this.draftTimer = null;
      void this.saveDrafts();
    }, SAVE_DELAY_MS);
  }

  /**
   * Another copy of the program on the same data folder stores its drafts in the same setting: only
   * what this copy changed goes over what is stored now, so the other's unsent text stays.
   */
  private async mergedWithStored(mine: Record<string, string>): Promise<Record<string, string>> {
    let now: Record<string, string>;
    try {
      now = readDrafts((await invoke('get_settings'))[DRAFTS_KEY]);
    } catch {
      now = { ...this.storedDrafts };
    }
    for (const key of new Set([...Object.keys(mine), ...Object.keys(this.storedDrafts)])) {
      if (mine[key] === this.storedDrafts[key]) continue;
      if (mine[key] === undefined) delete now[key];
      else now[key] = mine[key];
    }
    return now;
  }

  private async saveDrafts(): Promise<void> {
    const stored: Record<string, string> = {};
    for (const [k, text] of Object.entries(this.drafts)) {
      if (await holdsSecret(text)) this.unsafe.add(k);
      else {
        this.unsafe.delete(k);
        stored[k] = text;
      }
    }
    try {
      const merged = await this.mergedWithStored(stored);
      await invoke('set_setting', { key: DRAFTS_KEY, value: JSON.stringify(merged) });
      this.storedDrafts = stored;
      this.draftFailure = '';
    } catch (e) {
      this.draftFailure = errorText(e);
      if (!this.draftTimer)
        this.draftTimer = setTimeout(() => {
          this.draftTimer = null;
          void this.saveDrafts();
        }, DRAFT_RETRY_MS);
    }
  }
}

// A draft is unsent text: one holding a credential the scanner finds is not written to disk.
async function holdsSecret(text: string): Promise<boolean> {
  try {
    const found = await invoke('scan_secrets', { text });
    return found.some((f) => f !== null && typeof f === 'object' && !Array.isArray(f) && (f as { confidence?: unknown }).confidence === 'high');
  } catch {
    return true;
  }
}

export const places = new PlaceStore();
saveBeforeClose(() => places.flush());
reportUnsaved(() => {
  const why = places.unstoredDrafts();
  return why === '' ? '' : `Text typed in a chat and not sent yet could not be saved (${why}).`;
});
