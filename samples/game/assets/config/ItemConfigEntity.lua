return {
    [1] = {id = 1, name = "金币", price = 10},
}
