import "fake-indexeddb/auto";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// CI runs on fresh, loaded machines: what a test waits for may take a while to come.
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => cleanup());
