import "fake-indexeddb/auto";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// The suite often runs on a fresh, loaded machine beside other suites: waits for what a test
// expects get a generous ceiling (the library's default is one second).
configure({ asyncUtilTimeout: 15000 });

afterEach(() => cleanup());
