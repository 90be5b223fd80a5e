import { env } from "./env";
import { scrubSecrets } from "./secretScrubbing";
import { usageClientStarted } from "./usageEvents";

// Loads and starts this window's usage-analytics client. Development builds opt out of capturing
// and recording as soon as the client has loaded, so nothing leaves the machine. Events recorded
// before go out now.
export async function setupUsageEvents(): Promise<void> {
  const { default: usageClient } = await import("posthog-js");
  usageClient.init(env.POSTHOG_KEY, {
    api_host: env.POSTHOG_HOST,
    // Note text is private: recordings mask every text and input, and the interactions captured
    // on their own (clicks on a note's row, say) carry neither the elements' text nor their
    // attributes.
    session_recording: { maskAllInputs: true, maskTextSelector: "*" },
    mask_all_text: true,
    mask_all_element_attributes: true,
    before_send: (event) => (event ? scrubSecrets(event) : event),
    // The flags request goes out at init, before `loaded`, and names the user.
    advanced_disable_flags: env.IS_DEV,
    loaded: (client) => {
      if (!env.IS_DEV) return;
      client.opt_out_capturing();
      client.set_config({ disable_session_recording: true });
    },
  });
  usageClientStarted(usageClient);
}
