import type { ManifestOptions } from "vite-plugin-pwa";
import type { ManifestTransform, RuntimeCaching } from "workbox-build";

const manifestMembers = {
  name: "jotspark-desktop",
  short_name: "jotspark-desktop",
  start_url: "/",
  display: "standalone",
  background_color: "#ffffff",
  lang: "en",
  scope: "/",
  description: "Jotspark Desktop",
  theme_color: "#ffffff",
} as const;

// The plugin merges these over its own defaults, which fixes a different member order; serialising
// through toJSON keeps the order above both in the file and in the revision the worker precaches.
export const webManifest: Partial<ManifestOptions> = {
  ...manifestMembers,
  toJSON: () => manifestMembers,
} as Partial<ManifestOptions>;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

// Page creations that fail for lack of network wait in the "notionAPI" queue for up to a week.
export function pageCreationRoute(notionUrl: string | undefined): RuntimeCaching {
  if (!notionUrl) throw new Error("NOTION_URL must be set to build the front end");
  return {
    urlPattern: new RegExp(`^${escapeRegExp(`${notionUrl}/v1/pages`)}`),
    method: "POST",
    handler: "NetworkOnly",
    options: {
      backgroundSync: { name: "notionAPI", options: { maxRetentionTime: 10080 } },
    },
  };
}

export const sortByUrl: ManifestTransform = async (entries) => ({
  manifest: [...entries].sort((a, b) => (a.url < b.url ? -1 : a.url > b.url ? 1 : 0)),
  warnings: [],
});
