// The workspace's panels: one row each. The router, the rail and the loader read this table, so a new
// panel is its folder under panels/ and one row here. A project panel works on the open project; a
// global one (settings, doctor) is reachable with or without one.
import type { Component } from 'svelte';

export type PanelScope = 'project' | 'global';

export interface PanelProps {
  /** The rest of the route after the panel's id (a chat id, a file path), or null. */
  sub: string | null;
}

export interface PanelDef {
  id: string;
  label: string;
  /** SVG path data on a 24 × 24 grid, drawn with a 1.8 px stroke. */
  icon: string;
  scope: PanelScope;
  /** The panel's chunk; a panel that takes no route rest ignores `sub`. */
  load: () => Promise<Component<PanelProps>>;
}

export const PANELS: readonly PanelDef[] = [
  {
    id: 'chat',
    label: 'Chat',
    icon: 'M4 5h16v11H9l-5 4z',
    scope: 'project',
    load: () => import('./chat/ChatPanel.svelte').then((m) => m.default),
  },
  {
    id: 'files',
    label: 'Files',
    icon: 'M6 3h8l4 4v14H6zM14 3v4h4',
    scope: 'project',
    load: () => import('./files/FilesPanel.svelte').then((m) => m.default),
  },
  {
    id: 'git',
    label: 'Git',
    icon: 'M6 4v10M6 20a2 2 0 1 1 0-4a2 2 0 1 1 0 4M18 10a2 2 0 1 1 0-4a2 2 0 1 1 0 4M18 10c0 4-6 3-12 6',
    scope: 'project',
    load: () => import('./git/GitPanel.svelte').then((m) => m.default),
  },
  {
    id: 'vault',
    label: 'Vault',
    icon: 'M6 11h12v9H6zM9 11V8a3 3 0 0 1 6 0v3',
    scope: 'project',
    load: () => import('./vault/VaultPanel.svelte').then((m) => m.default),
  },
  {
    id: 'knowledge',
    label: 'Knowledge',
    icon: 'M4 19V5a2 2 0 0 1 2-2h13v16H6a2 2 0 0 0-2 2a2 2 0 0 0 2 2h13',
    scope: 'project',
    load: () => import('./knowledge/KnowledgePanel.svelte').then((m) => m.default),
  },
  {
    id: 'blueprint',
    label: 'Blueprint',
    icon: 'M6 3h9l4 4v14H6zM14 3v5h5M9 12h7M9 16h5',
    scope: 'project',
    load: () => import('./blueprint/BlueprintPanel.svelte').then((m) => m.default),
  },
  {
    id: 'backend',
    label: 'Backend',
    icon: 'M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01',
    scope: 'project',
    load: () => import('./backend/BackendPanel.svelte').then((m) => m.default),
  },
  {
    id: 'map',
    label: 'Project map',
    icon: 'M3 6l6-2 6 2 6-2v14l-6 2-6-2-6 2zM9 4v14M15 6v14',
    scope: 'project',
    load: () => import('./map/MapPanel.svelte').then((m) => m.default),
  },
  {
    id: 'screens',
    label: 'Screens',
    icon: 'M7 2h10v20H7zM11 18h2',
    scope: 'project',
    load: () => import('./screens/ScreensPanel.svelte').then((m) => m.default),
  },
  {
    id: 'facts',
    label: 'Facts',
    icon: 'M5 20V11M12 20V4M19 20v-6',
    scope: 'project',
    load: () => import('./facts/FactsPanel.svelte').then((m) => m.default),
  },
  {
    id: 'devices',
    label: 'Devices',
    icon: 'M7 2.5h10a1 1 0 0 1 1 1v17a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1v-17a1 1 0 0 1 1-1zM11 18.5h2',
    scope: 'project',
    load: () => import('./devices/DevicesPanel.svelte').then((m) => m.default),
  },
  {
    id: 'run',
    label: 'Run',
    icon: 'M7 4.5l12 7.5-12 7.5z',
    scope: 'project',
    load: () => import('./run/RunPanel.svelte').then((m) => m.default),
  },
  {
    id: 'tests',
    label: 'Tests',
    icon: 'M9 3h6M10 3v6l-5.5 9.5A1.7 1.7 0 0 0 6 21h12a1.7 1.7 0 0 0 1.5-2.5L14 9V3M7.5 15h9',
    scope: 'project',
    load: () => import('./tests/TestsPanel.svelte').then((m) => m.default),
  },
  {
    id: 'settings',
    label: 'Settings',
    icon: 'M12 8.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1',
    scope: 'global',
    load: () => import('./settings/SettingsPanel.svelte').then((m) => m.default),
  },
  {
    id: 'doctor',
    label: 'Doctor',
    icon: 'M3 12h4l2-5 4 10 2-5h6',
    scope: 'global',
    load: () => import('./doctor/DoctorPanel.svelte').then((m) => m.default),
  },
];

export function panelById(id: string): PanelDef | undefined {
  return PANELS.find((p) => p.id === id);
}

/** The panels the rail shows: project panels only while a project is open. */
export function visiblePanels(projectOpen: boolean): PanelDef[] {
  return PANELS.filter((p) => p.scope === 'global' || projectOpen);
}

// Each panel's chunk is fetched once; a second open of the panel is immediate.
const loaded = new Map<string, Promise<Component<PanelProps>>>();

export function loadPanel(def: PanelDef): Promise<Component<PanelProps>> {
  let p = loaded.get(def.id);
  if (!p) {
    p = def.load();
    // A failed fetch may work next time.
    p.catch(() => loaded.delete(def.id));
    loaded.set(def.id, p);
  }
  return p;
}
