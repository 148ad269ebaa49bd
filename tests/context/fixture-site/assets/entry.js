console.log("fixture entry");
