// What a screen's small phone card shows, read from its preview: an app bar with its title (and the
// drawer's menu mark), the body's layout, up to six controls, a floating button, a bottom bar and a
// background tint.
import type { ScreenNode } from '../../lib/native';
import type { Arrows } from '../../components/graph/geometry';
import { firstChars } from '../../lib/cut';

export interface Control {
  kind: string;
  /** The words on the control, when the preview has some worth showing. */
  text: string | null;
}

export interface PhoneCard {
  name: string;
  kind: 'screen' | 'dialog' | 'bottom_sheet';
  appBar: { title: string } | null;
  drawer: boolean;
  body: string | null;
  controls: Control[];
  fab: boolean;
  bottomNav: boolean;
  /** The background tint, "#rrggbbaa", or null for the card's own colour. */
  tint: string | null;
  /** False when the graph holds no preview for the node: only the name is shown. */
  previewed: boolean;
}

const BUTTON_CHARS = 12;

export function cardOf(node: ScreenNode): PhoneCard {
  const p = node.preview;
  const card: PhoneCard = {
    name: node.name,
    kind: node.node_type,
    appBar: null,
    drawer: false,
    body: null,
    controls: [],
    fab: false,
    bottomNav: false,
    tint: null,
    previewed: p !== undefined && p !== null,
  };
  if (!p) return card;
  card.appBar = p.has_appbar ? { title: p.appbar_title ?? node.name } : null;
  card.drawer = p.has_drawer;
  card.body = p.body_type;
  card.fab = p.has_fab;
  card.bottomNav = p.has_bottom_nav;
  card.tint = p.bg_color && /^#[0-9a-fA-F]{6}$/.test(p.bg_color) ? `${p.bg_color}33` : null;
  card.controls = p.elements.slice(0, 6).map((e) => ({ kind: e.kind, text: controlText(e.kind, e.label) }));
  return card;
}

// A button's label is raw source up to the next quote, so only its start is shown; an icon's
// label only says there is one.
function controlText(kind: string, label: string | null): string | null {
  if (label === null || label.trim() === '') return null;
  if (kind === 'icon') return null;
  if (kind === 'button') return firstChars(label, BUTTON_CHARS);
  return label;
}

export const KIND_WORD: Record<PhoneCard['kind'], string> = { screen: 'Screen', dialog: 'Dialog', bottom_sheet: 'Bottom sheet' };

/** The navigation edges whose two ends are nodes, as the drawing takes them: index pairs. */
export function screenEdges(nodes: readonly ScreenNode[], edges: readonly { from: string; to: string }[]): Arrows {
  const at = new Map(nodes.map((n, i) => [n.id, i]));
  const out: number[] = [];
  for (const e of edges) {
    const from = at.get(e.from), to = at.get(e.to);
    if (from !== undefined && to !== undefined) out.push(from, to);
  }
  return { ends: Int32Array.from(out) };
}

/** The room a card takes in the drawing, its name below it included. */
export const CARD_SIZE = { w: 150, h: 290 };
