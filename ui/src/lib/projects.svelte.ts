// The registered projects and the one the user works in.
import { LatestAction } from './action.svelte';
import { chooseFolder, invoke, type Project } from './native';
import { keepUnchanged } from './relist';
import { stopProjectWork } from './work.svelte';

class Projects {
  list = $state<Project[]>([]);
  loaded = $state(false);
  currentId = $state<string | null>(null);

  current = $derived(this.list.find((p) => p.id === this.currentId) ?? null);

  private reads = 0;
  private latestRead: Promise<void> = Promise.resolve();

  /** Reads the list; a read overtaken by a newer one (the window's focus, an open) waits for that one. */
  refresh(): Promise<void> {
    const mine = ++this.reads;
    const read = this.read(mine);
    this.latestRead = read;
    return read;
  }

  private async read(mine: number): Promise<void> {
    const fresh = await invoke('list_projects');
    // One started before another may answer older rows: the newer one's answer stands.
    if (mine !== this.reads) return this.latestRead;
    // A project read again unchanged stays the object it was, so what shows it does not start over
    // (a question open in its panel, a tree being read) each time the list is read.
    const list = keepUnchanged(this.list, fresh, (p) => p.id);
    if (list !== this.list) this.list = list;
    this.loaded = true;
    if (this.currentId && !this.list.some((p) => p.id === this.currentId)) this.currentId = null;
  }

  /** The folder dialog at the projects folder, then the import; null when the user cancels. */
  async importFromDialog(): Promise<Project | null> {
    const base = await invoke('projects_base_dir');
    const path = await chooseFolder('Import a project folder', base);
    if (!path) return null;
    const project = await invoke('import_project', { path });
    await this.refresh();
    return project;
  }

  /** The workspace's moves to another project: each one is made, the newest one's failure shown. */
  readonly switching = new LatestAction();
  private opens = 0;

  /** Opens the project the workspace moved to, also while the open of one passed on the way still waits. */
  switchTo(id: string): Promise<void> {
    return this.switching.run(() => this.open(id)).then(() => {});
  }

  async open(id: string): Promise<void> {
    const mine = ++this.opens;
    await invoke('open_project', { id });
    if (mine !== this.opens) return;
    this.currentId = id;
    await this.refresh();
  }

  async remove(id: string): Promise<void> {
    const path = this.list.find((p) => p.id === id)?.path;
    await invoke('remove_project', { id });
    if (path !== undefined) await stopProjectWork(path);
    await this.refresh();
  }
}

export const projects = new Projects();

/** The project a route names, once the list knows it. */
export function projectById(id: string | null): Project | null {
  return id ? (projects.list.find((p) => p.id === id) ?? null) : null;
}

/**
 * How the switcher and the status strip name each project: by its name, and where projects share a
 * name (two folders called app), by the folder it is in too, or by its whole path when that is shared
 * as well: else they could not be told apart.
 */
export function shownName(p: Project, list: Project[]): string {
  const twins = list.filter((o) => o.id !== p.id && o.name === p.name);
  if (twins.length === 0) return p.name;
  const parent = (path: string) => path.replace(/\/+$/, '').split('/').slice(-2, -1)[0] ?? '';
  const mine = parent(p.path);
  return mine !== '' && twins.every((o) => parent(o.path) !== mine) ? `${p.name} (${mine})` : `${p.name} — ${p.path}`;
}
