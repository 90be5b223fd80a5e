// The workspace every Notion token of the stand-in sees: databases that differ in how their
// title property is named ("Name", "Title", "Task", a localised "名前"), one in the trash,
// and one stand-alone page so a search finds more than databases.

const CREATED = "2024-05-02T09:00:00.000Z";

const titleProperty = (name) => ({ id: "title", name, type: "title", title: {} });

export const SEEDED_DATABASES = [
  {
    id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01",
    title: "Notes",
    properties: [titleProperty("Name"), { id: "Tg%3Dx", name: "Tags", type: "multi_select", multi_select: { options: [] } }],
    in_trash: false,
  },
  {
    id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e02",
    title: "Reading list",
    properties: [titleProperty("Title"), { id: "Au%3Br", name: "Author", type: "rich_text", rich_text: {} }],
    in_trash: false,
  },
  {
    id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e03",
    title: "Tasks",
    properties: [titleProperty("Task"), { id: "Dn%3Fe", name: "Done", type: "checkbox", checkbox: {} }],
    in_trash: false,
  },
  {
    // "Name" here is plain text beside the title property "Title".
    id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e04",
    title: "Journal",
    properties: [{ id: "Nm%3Ae", name: "Name", type: "rich_text", rich_text: {} }, titleProperty("Title")],
    in_trash: false,
  },
  {
    id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e06",
    title: "メモ",
    properties: [{ id: "Nt%3Ax", name: "メモ", type: "rich_text", rich_text: {} }, titleProperty("名前")],
    in_trash: false,
  },
  {
    id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e05",
    title: "Old notes",
    properties: [titleProperty("Name")],
    in_trash: true,
  },
].map((database) => ({ ...database, created_time: CREATED }));

export const SEEDED_PAGE = {
  id: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e10",
  title: "Getting started",
  created_time: CREATED,
};
