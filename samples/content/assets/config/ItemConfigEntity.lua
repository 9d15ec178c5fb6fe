return {
    [1] = {id = 1, name = "金币", price = 10},
    [2] = {id = 2, name = "钻石", price = 100},
}
