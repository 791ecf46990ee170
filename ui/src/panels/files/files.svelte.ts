// The open project's tree and editor tabs. They outlive the panel (a tab keeps its edits while
// another panel is shown) and follow the agent: a file it writes reloads when the tab is clean and
// asks when it holds edits.
import type { EditorState, Text } from '@codemirror/state';
import { Action } from '../../lib/action.svelte';
import { reportUnsaved } from '../../lib/unload';
import { errorText, invoke, listen, type FileNode } from '../../lib/native';
import { fileDoc, fileText, withFileText } from './lineends';
import { agentPath } from './tree';

/** fs_write's refusal when the file no longer holds the text the save expected to replace. */
const CHANGED_ON_DISK = 'The file changed on disk since it was read.';

export interface Tab {
  path: string;
  /** The text as last read or saved. */
  saved: Text;
  state: EditorState;
  dirty: boolean;
  /** The file changed on disk while the tab held edits: the text it has now, and whether the agent wrote it. */
  onDisk: { text: string; byAgent: boolean } | null;
}

/** A project's tabs while another project is shown. */
interface KeptProject {
  expanded: Set<string>;
  tabs: Tab[];
  active: string | null;
}

/** What a tab's editor calls on Ctrl+S and on an edit: the panel shown now, not the one that opened it. */
export interface EditorHooks {
  save: () => void;
  edit: () => void;
}

class FilesStore {
  projectPath = $state('');
  root = $state.raw<FileNode | null>(null);
  // Whether the tree's limits left entries out of root.
  cut = $state(false);
  expanded = $state.raw(new Set<string>());
  tabs = $state<Tab[]>([]);
  active = $state<string | null>(null);
  /** Bumped by each file the user picks (a row of the tree, a tab): a read answering after a later
   * pick opens its tab beside the one picked, without taking the editor. */
  picks = 0;
  /** Bumped when a tab's text is replaced from outside the editor (reload), so the view takes it. */
  replaced = $state(0);
  hooks: EditorHooks | null = null;
  /** The tree read the user waits for (a first read, Refresh): its progress and failure. */
  readonly treeLoad = new Action();
  private treeTimer: ReturnType<typeof setTimeout> | null = null;
  private kept = new Map<string, KeptProject>();
  /** The projects whose files open when the program last closed were reopened (or had none): only then is what is open now kept as theirs. */
  reopened = $state.raw(new Set<string>());

  /**
   * A project opened for the first time starts with no tabs; one shown before gets its tabs back,
   * unsaved edits included, each checked against what is on disk now.
   */
  useProject(path: string): void {
    if (this.projectPath === path) return;
    if (this.projectPath && this.tabs.length > 0)
      this.kept.set(this.projectPath, { expanded: this.expanded, tabs: this.tabs, active: this.active });
    const back = this.kept.get(path);
    this.kept.delete(path);
    this.projectPath = path;
    // A read of the last project's tree still under way would hold this one's back until it answered.
    this.treeLoad.abandon();
    this.root = null;
    this.cut = false;
    this.expanded = back?.expanded ?? new Set();
    this.tabs = back?.tabs ?? [];
    this.active = back?.active ?? null;
    for (const t of this.tabs) void this.checkDisk(t.path, false);
  }

  /**
   * The panel shown again on the same project: other panels may have changed its files meanwhile
   * (a discard or a branch switch in Git, a test agent's repair), so the tree is read again and each
   * tab checked against what is on disk now.
   */
  revisit(): void {
    if (!this.projectPath) return;
    this.scheduleTree();
    for (const t of this.tabs) void this.checkDisk(t.path, false);
  }

  /** Reads the tree as the user asks for it (shown, Refresh). */
  readTree(): Promise<void> {
    return this.treeLoad.run(() => this.loadTree()).then(() => {});
  }

  async loadTree(): Promise<void> {
    const path = this.projectPath;
    const root = await invoke('fs_tree', { projectPath: path, markCut: true });
    if (path !== this.projectPath) return;
    this.root = root;
    this.cut = root.cut === true;
  }

  toggle(path: string, open?: boolean): void {
    const next = new Set(this.expanded);
    if (open ?? !next.has(path)) next.add(path);
    else next.delete(path);
    this.expanded = next;
  }

  expandAll(paths: string[]): void {
    const next = new Set(this.expanded);
    for (const p of paths) next.add(p);
    this.expanded = next;
  }

  tab(path: string | null): Tab | undefined {
    return path === null ? undefined : this.tabs.find((t) => t.path === path);
  }

  close(path: string): void {
    const at = this.tabs.findIndex((t) => t.path === path);
    if (at < 0) return;
    this.tabs.splice(at, 1);
    if (this.active === path) this.active = this.tabs[Math.min(at, this.tabs.length - 1)]?.path ?? null;
  }

  /** A tool of the agent finished writing path: reload or ask. */
  async agentWrote(path: string): Promise<void> {
    this.scheduleTree();
    await this.checkDisk(path, true);
  }

  /** The file changed on disk since the tab read it: a clean tab reloads, one with edits asks. */
  private async checkDisk(path: string, byAgent: boolean): Promise<void> {
    const project = this.projectPath;
    if (!this.tab(path)) return;
    let text: string;
    try {
      text = await invoke('fs_read', { projectPath: project, path });
    } catch {
      return; // gone or unreadable: the tab keeps what it has
    }
    const tab = this.tab(path);
    if (!tab || project !== this.projectPath) return;
    // Another project's file of the same name, or no change; a change taken back since is no longer asked about.
    if (text === fileText(tab.state, tab.saved)) {
      tab.onDisk = null;
      return;
    }
    if (tab.dirty) tab.onDisk = { text, byAgent };
    else this.replaceText(tab, text);
  }

  /**
   * Writes state's text into the tab's file, unless the file changed on disk since the tab read it
   * (another program, or the agent since its last write was seen): then nothing is written, the tab
   * asks as for the agent's writes, and false is returned. Throws what the write throws.
   */
  async save(tab: Tab, state: EditorState): Promise<boolean> {
    const project = this.projectPath;
    const content = fileText(state);
    let disk: string | null;
    try {
      disk = await invoke('fs_read', { projectPath: project, path: tab.path });
    } catch {
      disk = null; // gone or unreadable: the write says whether it can be written
    }
    if (disk !== null && disk !== content && disk !== fileText(tab.state, tab.saved)) {
      tab.onDisk = { text: disk, byAgent: false };
      return false;
    }
    try {
      // The write names the text just checked, so a change landing since (the agent's) is refused, not overwritten.
      await invoke('fs_write', { projectPath: project, path: tab.path, content, ...(disk === null ? {} : { expected: disk }) });
    } catch (e) {
      if (errorText(e) !== CHANGED_ON_DISK) throw e;
      const now = await invoke('fs_read', { projectPath: project, path: tab.path }).catch(() => null);
      if (now === null) throw e;
      if (now !== content) {
        tab.onDisk = { text: now, byAgent: false };
        return false;
      }
    }
    tab.saved = state.doc;
    tab.dirty = !tab.state.doc.eq(state.doc);
    tab.onDisk = null;
    return true;
  }

  /** The user keeps their edits over the text on disk: that text counts as read, so it is not asked about again. */
  keepEdits(tab: Tab): void {
    if (tab.onDisk === null) return;
    tab.saved = fileDoc(tab.state, tab.onDisk.text);
    tab.dirty = !tab.state.doc.eq(tab.saved);
    tab.onDisk = null;
  }

  replaceText(tab: Tab, text: string): void {
    tab.state = withFileText(tab.state, text);
    tab.saved = tab.state.doc;
    tab.dirty = false;
    tab.onDisk = null;
    this.replaced++;
  }

  private scheduleTree(): void {
    if (this.treeTimer || !this.projectPath) return;
    this.treeTimer = setTimeout(() => {
      this.treeTimer = null;
      void this.loadTree().catch(() => {});
    }, 300);
  }

  /** How many tabs, of this project or one shown before, hold edits that are not saved. */
  unsavedCount(): number {
    return [this.tabs, ...[...this.kept.values()].map((k) => k.tabs)].reduce((n, tabs) => n + tabs.filter((t) => t.dirty).length, 0);
  }

  onWorker(e: { type: string; name?: string; summary?: string; status?: string }): void {
    if (!this.projectPath) return;
    // A shell command names no file it changed (a formatter, a code generator), also when it fails:
    // every open tab is checked after it, and once more when the task ends.
    const ran = e.type === 'tool' && e.name === 'execute_command' && (e.status === 'done' || e.status === 'error');
    if (e.type === 'done' || ran) {
      this.scheduleTree();
      for (const t of this.tabs) void this.checkDisk(t.path, true);
      return;
    }
    if (e.type !== 'tool' || e.status !== 'done' || (e.name !== 'write_to_file' && e.name !== 'replace_in_file')) return;
    const path = agentPath(e.name, e.summary ?? '', this.projectPath);
    if (path) void this.agentWrote(path);
  }
}

export const files = new FilesStore();

listen('worker-event', (e) => files.onWorker(e as Parameters<FilesStore['onWorker']>[0]));

// Closing the window with unsaved edits in any tab asks first.
reportUnsaved(() => {
  const n = files.unsavedCount();
  return n === 0 ? '' : n === 1 ? 'One open file has edits that are not saved.' : `${n} open files have edits that are not saved.`;
});
